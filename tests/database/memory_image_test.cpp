// The memory-image header against bytes written out by hand.
#include "database/memory_image.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace quendar {
namespace {

// One header in both forms, as bytes and as fields, so a single case checks reading and writing.
struct HeaderCase {
    const char* name;
    std::array<std::uint8_t, memoryImageHeaderBytes> bytes;
    MemoryImageHeader header;
    bool isImage;
};

// The marker byte comes first, then segment, offset and length, each low byte first: 0x4C, 0x00 is
// 76.
const HeaderCase headerCases[] = {
    {"zeros", {0xFD, 0, 0, 0, 0, 0, 0}, {0xFD, 0, 0, 0}, true},
    {"words little-endian", {0xFD, 0x00, 0xB8, 0x34, 0x12, 0x4C, 0x00}, {0xFD, 0xB800, 0x1234, 76}, true},
    {"largest length", {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFD, 0xFFFF, 0xFFFF, 0xFFFF}, true},
    {"other marker", {0xFE, 1, 0, 2, 0, 3, 0}, {0xFE, 1, 2, 3}, false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeaderCase; failures then show the name instead of raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class MemoryImageHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MemoryImageHeaderTest, ReadsAndWritesTheSameBytes) {
    const HeaderCase& c = GetParam();
    const MemoryImageHeader h = parseMemoryImageHeader(c.bytes);
    EXPECT_EQ(h.marker, c.header.marker);
    EXPECT_EQ(h.segment, c.header.segment);
    EXPECT_EQ(h.offset, c.header.offset);
    EXPECT_EQ(h.length, c.header.length);
    // A foreign marker still parses and is written back unchanged; only this check turns it down.
    EXPECT_EQ(isMemoryImage(h), c.isImage);
    EXPECT_EQ(memoryImageHeaderText(c.header), std::string(c.bytes.begin(), c.bytes.end()));
}

INSTANTIATE_TEST_SUITE_P(Headers, MemoryImageHeaderTest, ::testing::ValuesIn(headerCases), [](const auto& named) {
    std::string name = named.param.name;
    // GoogleTest allows only letters, digits and underscores here: "other marker" becomes
    // "other_marker".
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// The length counts bytes, so three words give 6. The explicit sizes, 7 + 6 = 13 and 7, keep the
// literals from ending at their first zero byte.
TEST(MemoryImage, HoldsTheWordsAfterAHeaderOfTheirLength) {
    const std::vector<std::int16_t> words = {1979, -1, 0x0102};
    EXPECT_EQ(memoryImage(words), std::string("\xFD\0\0\0\0\x06\0\xBB\x07\xFF\xFF\x02\x01", 13));
    EXPECT_EQ(memoryImage(std::vector<std::int16_t>{}), std::string("\xFD\0\0\0\0\0\0", 7));
}

}  // namespace
}  // namespace quendar
