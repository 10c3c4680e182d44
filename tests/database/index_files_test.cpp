// The memory-image loader of the index files,
// over small files written into a fresh folder.
#include "database/index_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/fatal.h"
#include "database/memory_image.h"
#include "support/temp_dir.h"

namespace quendar {
namespace {

using testing::TempDir;
using testing::writeFile;

constexpr std::int16_t untouched = 0x5A5A;

// A memory image with the given header words and raw data bytes.
std::string image(std::uint16_t length, const std::string& data, std::uint16_t segment = 0, std::uint16_t offset = 0) {
    return memoryImageHeaderText({memoryImageMarker, segment, offset, length}) + data;
}

// The little-endian bytes of some words.
std::string wordBytes(const std::vector<std::int16_t>& words) {
    std::string s;
    for (std::int16_t w : words) {
        const auto u = static_cast<std::uint16_t>(w);
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    return s;
}

// Bytes 0, 1, 2, ... (mod 256) as data.
std::string countingBytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i & 0xFF));
    return s;
}

// The word that data bytes 2k and 2k+1 of countingBytes make.
std::int16_t countingWord(int k) {
    const unsigned lo = (2 * k) & 0xFF, hi = (2 * k + 1) & 0xFF;
    return static_cast<std::int16_t>(lo | (hi << 8));
}

struct LoaderTest : ::testing::Test {
    TempDir dir;
    FileTable files{dir.path.string()};
    std::vector<std::int16_t> target = std::vector<std::int16_t>(300, untouched);

    void write(const std::string& bytes) { writeFile(dir.path / "TEST.BIN", bytes); }
    // Loads TEST.BIN into the first `capacity` words of `target`.
    void load(int capacity) { loadMemoryImage(files, "TEST.BIN", target.data(), capacity); }
    // The fatal error code the load raises, or 0.
    int loadError(int capacity) {
        try {
            load(capacity);
        } catch (const FatalError& e) {
            return e.code;
        }
        return 0;
    }
};

TEST_F(LoaderTest, LoadsTheDataWords) {
    write(image(6, wordBytes({1979, -1, 820})));
    load(30);
    EXPECT_EQ(target[0], 1979);
    EXPECT_EQ(target[1], -1);
    EXPECT_EQ(target[2], 820);
    EXPECT_EQ(target[3], untouched);
}

TEST_F(LoaderTest, SegmentAndOffsetAreNotUsed) {
    write(image(4, wordBytes({7, 8}), 0xB800, 0x1234));
    load(30);
    EXPECT_EQ(target[0], 7);
    EXPECT_EQ(target[1], 8);
    EXPECT_EQ(target[2], untouched);
}

TEST_F(LoaderTest, BytesAfterTheDataAreIgnored) {
    write(image(4, wordBytes({7, 8, 9, 10}) + "trailing text"));
    load(30);
    EXPECT_EQ(target[1], 8);
    EXPECT_EQ(target[2], untouched);
}

TEST_F(LoaderTest, OddLengthFillsOnlyTheLowByteOfTheLastWord) {
    write(image(3, "\x01\x02\x03"));
    load(30);
    EXPECT_EQ(target[0], 0x0201);
    EXPECT_EQ(target[1], 0x5A03);
}

TEST_F(LoaderTest, MissingEmptyOrUnmarkedFilesFail) {
    EXPECT_EQ(loadError(30), errc::fileNotFound);
    write("");
    EXPECT_EQ(loadError(30), errc::badFileMode);
    write(std::string(1, '\xFE') + wordBytes({0, 0, 2, 5}));
    EXPECT_EQ(loadError(30), errc::badFileMode);
    write(std::string(1, '\0') + wordBytes({0, 0, 2, 5}));
    EXPECT_EQ(loadError(30), errc::badFileMode);
    EXPECT_EQ(target[0], untouched);
}

TEST_F(LoaderTest, ShortDataWithinTheLastBlockLoadsZeros) {
    // 11 bytes on disk; the block fill supplies the rest of the 40 data bytes.
    write(image(40, wordBytes({11, 22})));
    load(30);
    EXPECT_EQ(target[0], 11);
    EXPECT_EQ(target[1], 22);
    for (int k = 2; k < 20; ++k) EXPECT_EQ(target[k], 0) << k;
    EXPECT_EQ(target[20], untouched);
}

TEST_F(LoaderTest, TheBlockFillEndsAtTheBlockBoundary) {
    // 130 bytes on disk read as 256: up to 249 data bytes are there.
    write(image(249, countingBytes(123)));
    load(200);
    EXPECT_EQ(target[60], countingWord(60));
    EXPECT_EQ(target[61], 122);  // the file's last byte, then a fill zero
    EXPECT_EQ(target[62], 0);
    EXPECT_EQ(target[124], static_cast<std::int16_t>(0x5A00));  // the 249th byte, a fill zero
    EXPECT_EQ(target[125], untouched);

    target.assign(300, untouched);
    write(image(250, countingBytes(123)));
    EXPECT_EQ(loadError(200), errc::inputPastEnd);
    // What was read before the end stays loaded.
    EXPECT_EQ(target[0], countingWord(0));
    EXPECT_EQ(target[60], countingWord(60));
    EXPECT_EQ(target[124], static_cast<std::int16_t>(0x5A00));
    EXPECT_EQ(target[125], untouched);
}

TEST_F(LoaderTest, AFileOfWholeBlocksHasNoFill) {
    write(image(121, countingBytes(121)));  // exactly 128 bytes
    load(100);
    EXPECT_EQ(target[59], countingWord(59));

    write(image(122, countingBytes(121)));
    EXPECT_EQ(loadError(100), errc::inputPastEnd);
}

TEST_F(LoaderTest, AHeaderCutShortReadsItsRestAsZeros) {
    // The length word is in the block fill: 0, so nothing loads.
    write("\xFD\x01\x02");
    load(30);
    EXPECT_EQ(target[0], untouched);
    // Only the length's high byte is missing: 10 zero data bytes.
    write(std::string("\xFD\0\0\0\0\x0A", 6));
    load(30);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(target[k], 0) << k;
    EXPECT_EQ(target[5], untouched);
    // The one block holds 121 data bytes after the header: 121 load, 122 do not.
    target.assign(300, untouched);
    write(std::string("\xFD\0\0\0\0\x79", 6));
    load(100);
    EXPECT_EQ(target[59], 0);
    EXPECT_EQ(target[60], static_cast<std::int16_t>(0x5A00));
    EXPECT_EQ(target[61], untouched);
    target.assign(300, untouched);
    write(std::string("\xFD\0\0\0\0\x7A", 6));
    EXPECT_EQ(loadError(100), errc::inputPastEnd);
    EXPECT_EQ(target[60], static_cast<std::int16_t>(0x5A00));
    EXPECT_EQ(target[61], untouched);
}

TEST_F(LoaderTest, LengthZeroLoadsNothing) {
    write(image(0, wordBytes({1, 2, 3})));
    load(30);
    EXPECT_EQ(target[0], untouched);
}

TEST_F(LoaderTest, NeverWritesBeyondTheCapacity) {
    write(image(20, wordBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
    load(4);
    EXPECT_EQ(target[3], 4);
    EXPECT_EQ(target[4], untouched);
}

TEST_F(LoaderTest, BeyondTheCapacityNothingFurtherIsRead) {
    // The length word claims far more than the file holds; only the
    // capacity's words are read, and they are all there.
    write(image(65535, wordBytes(std::vector<std::int16_t>(100, 3))));
    load(100);
    EXPECT_EQ(target[99], 3);
    EXPECT_EQ(target[100], untouched);
}

// Every data file is opened alike: a folder by the file's name is no file.
TEST_F(LoaderTest, AFolderInTheFilesPlaceIsNotFound) {
    std::filesystem::create_directory(dir.path / "TEST.BIN");
    EXPECT_EQ(loadError(30), errc::fileNotFound);
}

TEST_F(LoaderTest, AFileThatMayNotBeOpenedIsADiskError) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    write(image(2, wordBytes({1})));
    std::filesystem::permissions(dir.path / "TEST.BIN", std::filesystem::perms::none);
    EXPECT_EQ(loadError(30), errc::diskMediaError);
}

TEST_F(LoaderTest, AFolderThatIsNoFolderMeansFileNotFound) {
    write("x");
    FileTable wrong((dir.path / "TEST.BIN").string());
    EXPECT_THROW(
        {
            try {
                loadMemoryImage(wrong, "JSUM.BIN", target.data(), 30);
            } catch (const FatalError& e) {
                EXPECT_EQ(e.code, errc::fileNotFound);
                throw;
            }
        },
        FatalError);
}

TEST_F(LoaderTest, TheReportNamesTheCallersLine) {
    int line = 0;
    try {
        line = __LINE__ + 1;
        loadMemoryImage(files, "NONE.BIN", target.data(), 30);
    } catch (const FatalError& e) {
        EXPECT_EQ(e.line, line);
    }
    EXPECT_NE(line, 0);
}

}  // namespace
}  // namespace quendar
