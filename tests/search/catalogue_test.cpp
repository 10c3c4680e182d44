// The built-in descriptor table.
#include "search/catalogue.h"

#include <gtest/gtest.h>

namespace quendar {
namespace {

// Builds the whole table, with every row up to maxDescriptors filled.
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
    // A sample of rows whose texts could easily be altered by mistake. The name in row 12 is
    // spelled differently from its abbreviation, and each must stay as it is. Rows 19 and 20 have
    // the same text for both abbreviations, and rows 27 to 29 contain <, = and >.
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
        // Building the table sets only the texts; no entries are counted yet.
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
            // A typed term may be a number or begin with a minus sign for exclusion, so a text
            // that began like one could be misread. The signs < and > are allowed, as in "<HS".
            EXPECT_FALSE((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' || first == '&')
                << *t;
            texts.emplace_back(*t, id);
        }
    }
    // Texts may repeat within a row, as SE does in row 19, because both lead to the same
    // descriptor. Between different ids a repeat would make a typed term ambiguous.
    for (const auto& [a, ida] : texts)
        for (const auto& [b, idb] : texts)
            if (ida != idb) {
                EXPECT_NE(a, b) << ida << " " << idb;
            }
}

TEST(Catalogue, BuildsOnlyTheRowsAskedFor) {
    DescriptorCatalogue c;
    // Rows count from 1, so 5 fills rows 1 to 5. Row 6 and the unused row 0 stay empty.
    buildCatalogue(c, 5);
    EXPECT_EQ(c[5].name, "SOCIAL STUDIES");
    EXPECT_TRUE(c[6].name.empty());
    EXPECT_TRUE(c[0].name.empty());
}

}  // namespace
}  // namespace quendar
