// The built-in descriptor table, the bit layout of the finding index and the
// reference-year look-up.
#include "search/catalogue.h"

#include <gtest/gtest.h>

namespace quendar {
namespace {

DescriptorCatalogue builtCatalogue() {
    DescriptorCatalogue c;
    buildCatalogue(c, maxDescriptors);
    return c;
}

TEST(Catalogue, RowsKeepTheirTextsExactly) {
    struct Row {
        int id;
        const char* name;
        const char* abbr1;
        const char* abbr2;
    };
    const Row rows[] = {
        {1, "READING", "READING", "RDG"},
        {2, "MATHEMATICS", "MATH", "MTH"},
        {5, "SOCIAL STUDIES", "SOC ST", "SS"},
        {12, "COMPARISION DATA", "COMPARISON", "COM"},
        {13, "TREND DATA", "TRENDS", "TREND"},
        {14, "NINE YEAR OLDS", "AGE 9", "A9"},
        {19, "SOUTHEASTERN STATES", "SE", "SE"},
        {20, "NORTHEASTERN STATES", "NE", "NE"},
        {23, "DISADVANTAGED COMMUNITY", "DISADV", "DIS"},
        {27, "PARENTS < HS EDUCATION", "PAR<HS", "<HS"},
        {28, "PARENTS HAVE HS DIPLOMA", "PAR=HS", "HS"},
        {29, "PARENTS > HS EDUCATION", "PAR>HS", ">HS"},
        {31, "BLACKS", "BLACK", "B"},
        {37, "OTHER LANGUAGE", "OTH LANG", "OL"},
    };
    const DescriptorCatalogue c = builtCatalogue();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(c[r.id].name, r.name);
        EXPECT_EQ(c[r.id].abbr1, r.abbr1);
        EXPECT_EQ(c[r.id].abbr2, r.abbr2);
        EXPECT_EQ(c[r.id].entries, 0);
    }
}

// The matcher of typed terms relies on these properties of the whole table.
TEST(Catalogue, TextsAreUpperCaseDistinctAndNeverReadAsNumbers) {
    const DescriptorCatalogue c = builtCatalogue();
    std::vector<std::pair<std::string, int>> texts;
    for (int id = 1; id <= maxDescriptors; ++id) {
        const Descriptor& d = c[id];
        EXPECT_GE(d.name.size(), 5u) << id;
        EXPECT_LE(d.name.size(), 23u) << id;
        EXPECT_GE(d.abbr1.size(), 2u) << id;
        EXPECT_LE(d.abbr1.size(), 10u) << id;
        EXPECT_GE(d.abbr2.size(), 1u) << id;
        EXPECT_LE(d.abbr2.size(), 5u) << id;
        for (const std::string* t : {&d.name, &d.abbr1, &d.abbr2}) {
            for (char ch : *t) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << *t;
            const char first = t->front();
            EXPECT_FALSE((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' ||
                         first == '&')
                << *t;
            texts.emplace_back(*t, id);
        }
    }
    for (const auto& [a, ida] : texts)
        for (const auto& [b, idb] : texts)
            if (ida != idb) {
                EXPECT_NE(a, b) << ida << " " << idb;
            }
}

TEST(Catalogue, BuildsOnlyTheRowsAskedFor) {
    DescriptorCatalogue c;
    buildCatalogue(c, 5);
    EXPECT_EQ(c[5].name, "SOCIAL STUDIES");
    EXPECT_TRUE(c[6].name.empty());
    EXPECT_TRUE(c[0].name.empty());
}

// One finding whose row is given; everything else in the index is zero.
FindingIndex indexWithRow(int f, std::int16_t w0, std::int16_t w1, std::int16_t w2) {
    FindingIndex index;
    index.words[3 * (f - 1)] = w0;
    index.words[3 * (f - 1) + 1] = w1;
    index.words[3 * (f - 1) + 2] = w2;
    return index;
}

TEST(HasDescriptor, EachDescriptorHasItsOwnBit) {
    struct Case {
        int descriptor;
        int word;
        int value;
    };
    const Case cases[] = {
        {37, 0, 1}, {36, 0, 2}, {35, 0, 4}, {24, 0, 8192}, {23, 1, 1}, {14, 1, 512},
        {10, 1, 8192}, {9, 2, 1}, {2, 2, 128}, {1, 2, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        std::int16_t w[3] = {0, 0, 0};
        w[c.word] = static_cast<std::int16_t>(c.value);
        const FindingIndex index = indexWithRow(7, w[0], w[1], w[2]);
        for (int d = 1; d <= maxDescriptors; ++d) EXPECT_EQ(hasDescriptor(index, 7, d), d == c.descriptor) << d;
        EXPECT_FALSE(hasDescriptor(index, 6, c.descriptor));
        EXPECT_FALSE(hasDescriptor(index, 8, c.descriptor));
    }
}

TEST(HasDescriptor, AllAndNone) {
    const FindingIndex none = indexWithRow(1, 0, 0, 0);
    const FindingIndex all = indexWithRow(820, 16383, 16383, 511);
    for (int d = 1; d <= maxDescriptors; ++d) {
        EXPECT_FALSE(hasDescriptor(none, 1, d));
        EXPECT_TRUE(hasDescriptor(all, 820, d));
    }
}

TEST(HasDescriptor, UnusedBitsAreNeverRead) {
    // Bits 14 and 15 of every word and bits 9 to 15 of word 2.
    const FindingIndex noise = indexWithRow(3, static_cast<std::int16_t>(0xC000), static_cast<std::int16_t>(0xC000),
                                            static_cast<std::int16_t>(0xFE00));
    for (int d = 1; d <= maxDescriptors; ++d) EXPECT_FALSE(hasDescriptor(noise, 3, d)) << d;

    const FindingIndex mixed = indexWithRow(3, static_cast<std::int16_t>(0xC001), static_cast<std::int16_t>(0xC000),
                                            static_cast<std::int16_t>(0xFF00));
    for (int d = 1; d <= maxDescriptors; ++d) EXPECT_EQ(hasDescriptor(mixed, 3, d), d == 37 || d == 1) << d;
}

TEST(HasDescriptor, OutsideTheIndexCarriesNothing) {
    const FindingIndex all = indexWithRow(1, 16383, 16383, 511);
    EXPECT_FALSE(hasDescriptor(all, 0, 1));
    EXPECT_FALSE(hasDescriptor(all, 821, 1));
    EXPECT_FALSE(hasDescriptor(all, 1, 0));
    EXPECT_FALSE(hasDescriptor(all, 1, 38));
    EXPECT_FALSE(hasDescriptor(all, 1, -5));
}

TEST(ReferenceYear, LettersAndOthers) {
    ReferenceYears years;
    for (int k = 0; k < referenceYearWords; ++k) years.years[k] = static_cast<std::int16_t>(1960 + k);
    struct Case {
        unsigned char c;
        std::optional<std::int16_t> year;
    };
    const Case cases[] = {
        {'A', 1960}, {'B', 1961}, {'Z', 1985}, {'a', 1986}, {'d', 1989},
        {'e', std::nullopt}, {'z', std::nullopt}, {'0', std::nullopt}, {' ', std::nullopt},
        {'@', std::nullopt}, {'[', std::nullopt}, {'`', std::nullopt}, {0, std::nullopt}, {200, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(referenceYear(years, c.c), c.year) << int(c.c);
}

}  // namespace
}  // namespace quendar
