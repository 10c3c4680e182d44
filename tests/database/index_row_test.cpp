// The bit layout of a finding's index row and the reference-year look-up.
#include "database/index_row.h"

#include <gtest/gtest.h>

namespace quendar {
namespace {

// One finding whose row is given; everything else in the index is zero.
FindingIndex indexWithRow(int f, std::int16_t w0, std::int16_t w1, std::int16_t w2) {
    FindingIndex index;
    // Findings count from 1 and take three words each, so f = 7 fills words 18, 19 and 20.
    index.words[3 * (f - 1)] = w0;
    index.words[3 * (f - 1) + 1] = w1;
    index.words[3 * (f - 1) + 2] = w2;
    return index;
}

// Descriptors run downward from bit 0, fourteen to a word: word 0 holds 37 to 24, word 1 holds 23
// to 10 and word 2 holds 9 to 1. Descriptor 14 is thus bit 23 - 14 = 9 of word 1, value 512.
TEST(HasDescriptor, EachDescriptorHasItsOwnBit) {
    struct Case {
        int descriptor;
        int word;
        int value;
    };
    const Case cases[] = {
        {37, 0, 1},   {36, 0, 2},    {35, 0, 4}, {24, 0, 8192}, {23, 1, 1},
        {14, 1, 512}, {10, 1, 8192}, {9, 2, 1},  {2, 2, 128},   {1, 2, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        std::int16_t w[3] = {0, 0, 0};
        w[c.word] = static_cast<std::int16_t>(c.value);
        const FindingIndex index = indexWithRow(7, w[0], w[1], w[2]);
        // Asking for every descriptor also catches a bit that answers for two of them.
        for (int d = 1; d <= maxDescriptors; ++d) EXPECT_EQ(hasDescriptor(index, 7, d), d == c.descriptor) << d;
        // The rows on either side are zero, so a row start that is off by one shows here.
        EXPECT_FALSE(hasDescriptor(index, 6, c.descriptor));
        EXPECT_FALSE(hasDescriptor(index, 8, c.descriptor));
    }
}

TEST(HasDescriptor, AllAndNone) {
    const FindingIndex none = indexWithRow(1, 0, 0, 0);
    // 16383 sets bits 0 to 13 and 511 sets bits 0 to 8: 14 + 14 + 9 = 37 descriptors.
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

    // The same noise plus two real bits: bit 0 of word 0 (descriptor 37) and bit 8 of word 2
    // (descriptor 1).
    const FindingIndex mixed = indexWithRow(3, static_cast<std::int16_t>(0xC001), static_cast<std::int16_t>(0xC000),
                                            static_cast<std::int16_t>(0xFF00));
    for (int d = 1; d <= maxDescriptors; ++d) EXPECT_EQ(hasDescriptor(mixed, 3, d), d == 37 || d == 1) << d;
}

TEST(HasDescriptor, OutsideTheIndexCarriesNothing) {
    // Row 1 is full, so a false answer below comes from the range check and not from a clear bit.
    const FindingIndex all = indexWithRow(1, 16383, 16383, 511);
    EXPECT_FALSE(hasDescriptor(all, 0, 1));
    EXPECT_FALSE(hasDescriptor(all, 821, 1));
    EXPECT_FALSE(hasDescriptor(all, 1, 0));
    EXPECT_FALSE(hasDescriptor(all, 1, 38));
    EXPECT_FALSE(hasDescriptor(all, 1, -5));
}

TEST(ReferenceYear, LettersAndOthers) {
    ReferenceYears years;
    // Each word holds 1960 plus its own index, so the year names the word that was read: 'Z' is
    // word 25, 'a' follows at 26 and 'd' is word 29.
    for (int k = 0; k < referenceYearWords; ++k) years.years[k] = static_cast<std::int16_t>(1960 + k);
    struct Case {
        unsigned char c;
        std::optional<std::int16_t> year;
    };
    // '@', '[' and '`' are the direct neighbours of the letter ranges, where a wrong bound would
    // show first.
    const Case cases[] = {
        {'A', 1960},         {'B', 1961},         {'Z', 1985},         {'a', 1986},         {'d', 1989},
        {'e', std::nullopt}, {'z', std::nullopt}, {'0', std::nullopt}, {' ', std::nullopt}, {'@', std::nullopt},
        {'[', std::nullopt}, {'`', std::nullopt}, {0, std::nullopt},   {200, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(referenceYear(years, c.c), c.year) << int(c.c);
}

}  // namespace
}  // namespace quendar
