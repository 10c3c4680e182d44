// Tests of the file table, record files and text files, run on files written
// into a temporary folder.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/fatal.h"
#include "io/files.h"
#include "support/temp_dir.h"

namespace quendar {
namespace {

namespace fs = std::filesystem;

// A temporary data folder, removed again after each test.
class FilesTest : public ::testing::Test {
protected:
    // Writes `bytes` as the file `name` in the data folder.
    void writeFile(const std::string& name, const std::string& bytes) { testing::writeFile(dir / name, bytes); }
    std::string readBack(const std::string& name) { return testing::readFile(dir / name); }

    testing::TempDir temp;
    // This refers into temp, so it has to stay declared after it: members are constructed in the
    // order of their declaration.
    const fs::path& dir = temp.path;
};

// The code of the fatal error `action` raises, or -1 when it raises none.
int fatalCode(const std::function<void()>& action) {
    // Only FatalError is turned into a code. An exception of another type passes through and fails
    // the test instead of looking like an expected error.
    try {
        action();
    } catch (const FatalError& e) {
        return e.code;
    }
    return -1;
}

// Built by count, because a string literal converted to std::string would stop at its first zero
// byte.
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// ---------------------------------------------------------------- text files

struct TextCase {
    const char* what;
    std::string bytes;
    // An expected empty line differs from no line at all: {""} asks for one successful read, {}
    // for none.
    std::vector<std::string> lines;  // every line the file gives, in order
};

const char ctrlZ = 26;

// The cases rest on blocks of 128 bytes. A last block that is short is filled up with zero bytes,
// which never appear in a line but still count as something to read. So 127 characters and a CR
// fill the block and give one line, while 126 and a CR leave one zero byte over, which gives an
// empty second line.
std::vector<TextCase> textCases() {
    const std::string z(1, ctrlZ);
    // A line is cut at 255 characters, and zero bytes do not count towards that. With 100 x, 10
    // zero bytes and 200 y, the first line takes the 100 x and 155 y, and the second the other 45
    // y. A line end directly after the 255th character, even behind zero bytes, still belongs to
    // the full line and gives no empty line.
    return {
        {"CR LF lines ended by Ctrl-Z", "A\r\nB\r\n" + z, {"A", "B"}},
        {"without Ctrl-Z the block's zero bytes give an empty last line", "A\r\nB\r\n", {"A", "B", ""}},
        {"CR alone ends a line", "A\rB" + z, {"A", "B"}},
        {"CR alone, last line ended by the file's end", "A\rB", {"A", "B"}},
        {"LF CR is two ordinary characters", "A\n\rB\r" + z, {"A\n\rB"}},
        {"LF alone is an ordinary character", "A\nB\r" + z, {"A\nB"}},
        {"a CR after LF CR ends the line", "A\n\r\rB" + z, {"A\n\r", "B"}},
        {"zero byte inside a line disappears", std::string("A\0B\r", 4) + z, {"AB"}},
        {"empty lines", "\r\r\n\r" + z, {"", "", ""}},
        {"Ctrl-Z ends the file mid-line", "AB" + z + "CD\r", {"AB"}},
        {"300 characters read as 255 and 45",
         std::string(300, 'x') + "\r" + z,
         {std::string(255, 'x'), std::string(45, 'x')}},
        {"a line of exactly 255 characters keeps its line end",
         std::string(255, 'x') + "\r\nB" + z,
         {std::string(255, 'x'), "B"}},
        {"zero bytes before the line end of a full line",
         std::string(255, 'x') + zeros(3) + "\rB" + z,
         {std::string(255, 'x'), "B"}},
        {"a full last line takes the block's zero bytes as a shorter one does",
         std::string(255, 'x'),
         {std::string(255, 'x')}},
        {"a cut line keeps its zero bytes out of the count",
         std::string(100, 'x') + zeros(10) + std::string(200, 'y') + z,
         {std::string(100, 'x') + std::string(155, 'y'), std::string(45, 'y')}},
        {"CR LF split over two blocks", std::string(127, 'x') + "\r\nB" + z, {std::string(127, 'x'), "B"}},
        {"a file of exactly one block has no padding", std::string(127, 'x') + "\r", {std::string(127, 'x')}},
        {"one byte short of a block is padded", std::string(126, 'x') + "\r", {std::string(126, 'x'), ""}},
        {"Ctrl-Z at the start of the second block",
         std::string(127, 'x') + "\r" + z + "more\r",
         {std::string(127, 'x')}},
        {"only zero bytes give one empty line", zeros(5), {""}},
        {"second block padded as well", std::string(200, 'x') + "\r", {std::string(200, 'x'), ""}},
    };
}

TEST_F(FilesTest, TextFileLinesAndEndTests) {
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.what);
        writeFile("@T.OVL", c.bytes);
        // Each case has a table of its own, so no block or position left from the previous
        // contents can reach it.
        FileTable files(dir.string());
        openTextFile(files, 3, "@T.OVL");
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1));
            EXPECT_FALSE(atEndOfFile(files, 3));
            EXPECT_FALSE(atEndOfFile(files, 3));  // the test reads nothing away
            EXPECT_EQ(readTextLine(files, 3), c.lines[i]);
        }
        // After the last expected line both ways of asking must agree: the end test says yes, and
        // one more read is an error rather than an empty line.
        EXPECT_TRUE(atEndOfFile(files, 3));
        EXPECT_EQ(fatalCode([&] { readTextLine(files, 3); }), errc::inputPastEnd);
        closeFile(files, 3);
    }
}

TEST_F(FilesTest, TextFileWithNothingToReadFailsAtFirstLine) {
    // An empty file has no block to fill up, so it gives no line, unlike the file of five zero
    // bytes above, which gives one. In the second file the Ctrl-Z comes first, and the text behind
    // it is never reached.
    for (const std::string& bytes : {std::string(), std::string(1, ctrlZ) + "A\r"}) {
        writeFile("@E.OVL", bytes);
        FileTable files(dir.string());
        openTextFile(files, 3, "@E.OVL");  // opens without error
        EXPECT_TRUE(atEndOfFile(files, 3));
        EXPECT_EQ(fatalCode([&] { readTextLine(files, 3); }), errc::inputPastEnd);
    }
}

TEST_F(FilesTest, TextFileIsReadAsItGoesNotAtOpening) {
    // A block not yet reached is read in the state the file has then.
    const std::string firstBlock = "first\r" + std::string(121, 'x') + "\r";
    // The first block is 6 + 121 + 1 = 128 bytes, exactly full, so whatever is added to the file
    // later lies in a block that the first read had no need of.
    writeFile("@G.OVL", firstBlock);
    FileTable files(dir.string());
    openTextFile(files, 3, "@G.OVL");
    EXPECT_EQ(readTextLine(files, 3), "first");
    // The first 128 bytes stay the same and only a second block is added. This has to happen
    // before the next read: that line's CR is the last byte of its block, and an LF belonging to
    // it could only be found in the next one.
    writeFile("@G.OVL", firstBlock + "later\r" + std::string(1, ctrlZ));
    EXPECT_EQ(readTextLine(files, 3), std::string(121, 'x'));
    EXPECT_FALSE(atEndOfFile(files, 3));
    EXPECT_EQ(readTextLine(files, 3), "later");
    EXPECT_TRUE(atEndOfFile(files, 3));
}

TEST_F(FilesTest, MissingTextFileIsNotFound) {
    FileTable files(dir.string());
    EXPECT_EQ(fatalCode([&] { openTextFile(files, 3, "@HZ.OVL"); }), errc::fileNotFound);
    // A directory can be opened for reading on POSIX systems, so a plain open would succeed here;
    // the loader must still report that there is no such file.
    fs::create_directory(dir / "@HD.OVL");
    EXPECT_EQ(fatalCode([&] { openTextFile(files, 3, "@HD.OVL"); }), errc::fileNotFound);
    EXPECT_EQ(openFileCount(files), 0);
}

// A failing read of a data file names the file, and why, for the line after
// the report; one of no name (a plain descriptor) names none.
TEST_F(FilesTest, AFailingReadNamesItsFile) {
    // Reading from a directory's descriptor fails with EISDIR, for root too, which makes it a
    // dependable way to get a read error.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::uint8_t byte = 0;
    FatalError named;
    // The error is caught here rather than through fatalCode, which would keep the code and lose
    // the file name and the cause.
    try {
        readAt(folder, &byte, 1, 0, "JSUM.BIN");
    } catch (const FatalError& e) {
        named = e;
    }
    EXPECT_EQ(named.code, errc::diskMediaError);
    EXPECT_EQ(named.file, "JSUM.BIN");
    EXPECT_EQ(named.cause, EISDIR);
    EXPECT_EQ(fatalCode([&] { readAt(folder, &byte, 1, 0); }), errc::diskMediaError);
    ::close(folder);
}

// -------------------------------------------------------------- record files

const std::vector<int> findingFields{4, 1, 5, 246};

TEST_F(FilesTest, MissingRecordFileIsCreatedEmptyAndReadsAsZeroBytes) {
    FileTable files(dir.string());
    openRecordFile(files, 2, "DBFIND.DAT", 256);
    ASSERT_TRUE(fs::exists(dir / "DBFIND.DAT"));
    EXPECT_EQ(fs::file_size(dir / "DBFIND.DAT"), 0u);
    // The widths 4 + 1 + 5 + 246 fill the 256 bytes of the record exactly. Fields are numbered
    // from 1 in the order given.
    defineFields(files, 2, findingFields);
    readRecord(files, 2, 1);
    EXPECT_EQ(fieldText(files, 2, 1), zeros(4));
    EXPECT_EQ(fieldText(files, 2, 2), zeros(1));
    EXPECT_EQ(fieldText(files, 2, 3), zeros(5));
    EXPECT_EQ(fieldText(files, 2, 4), zeros(246));
    closeFile(files, 2);
    // The size is taken again after closing, to show that reading record 1 of an empty file did
    // not lengthen it.
    EXPECT_EQ(fs::file_size(dir / "DBFIND.DAT"), 0u);
}

// A record of 256 bytes whose fields hold the given texts.
std::string record(const std::string& id, char letter, const std::string& page, const std::string& text) {
    // The id must have 4 characters and the page 5, since nothing pads them singly; a shorter one
    // would shift the fields after it. The text then starts at byte 4 + 1 + 5 = 10, which is where
    // the tests cut with substr(10).
    std::string r = id + letter + page + text;
    r.resize(256, ' ');
    return r;
}

TEST_F(FilesTest, RecordsFullPartialAndBeyondTheEnd) {
    const std::string r1 = record("A001", 'B', "p. 12", "First finding.");
    const std::string r2 = record("A002", 'C', "p.  7", "Second finding.");
    const std::string half = record("A003", 'D', "p. 99", "Third").substr(0, 100);
    writeFile("DBFIND.DAT", r1 + r2 + half);

    FileTable files(dir.string());
    openRecordFile(files, 2, "DBFIND.DAT", 256);
    defineFields(files, 2, findingFields);
    EXPECT_EQ(fieldText(files, 2, 1), zeros(4));  // the buffer is zero before any read

    // Record 2 is read before record 1, so the place in the file has to come from the record
    // number and not from the last read.
    readRecord(files, 2, 2);
    EXPECT_EQ(fieldText(files, 2, 1), "A002");
    EXPECT_EQ(fieldText(files, 2, 2), "C");
    EXPECT_EQ(fieldText(files, 2, 3), "p.  7");
    EXPECT_EQ(fieldText(files, 2, 4), r2.substr(10));

    readRecord(files, 2, 3);  // 100 bytes in the file, the rest beyond its end
    EXPECT_EQ(fieldText(files, 2, 1), "A003");
    // Record 3 starts at byte 512 of a file of 612. Of its 100 bytes, 10 go to the first three
    // fields and 90 to the text, so 246 - 90 = 156 zero bytes follow. Text left in the buffer from
    // record 2 would show up here.
    EXPECT_EQ(fieldText(files, 2, 4), half.substr(10) + zeros(156));

    readRecord(files, 2, 1);
    EXPECT_EQ(fieldText(files, 2, 4), r1.substr(10));

    // Records wholly past the end are no error. The last one, 32767, is the largest signed 16-bit
    // number and starts at byte 32766 * 256 = 8388096, so the offset needs a wider type than the
    // number.
    for (int far : {4, 820, 32767}) {
        readRecord(files, 2, far);
        EXPECT_EQ(fieldText(files, 2, 4), zeros(246)) << "record " << far;
    }
    closeFile(files, 2);
    EXPECT_EQ(readBack("DBFIND.DAT"), r1 + r2 + half);  // never written
}

TEST_F(FilesTest, RecordLengthZeroMeans128AndFieldsMayLeaveBytesOver) {
    // The two halves tell the record length: with 128, record 2 is all b, whereas with 256 it
    // would lie past the end and read as zero bytes.
    writeFile("R.DAT", std::string(128, 'a') + std::string(128, 'b'));
    FileTable files(dir.string());
    openRecordFile(files, 1, "R.DAT", 0);
    // The widths add up to 5 of 128 bytes. The field of width 0 still takes number 2, so the last
    // one is number 3 and starts at byte 3.
    defineFields(files, 1, {3, 0, 2});
    readRecord(files, 1, 2);
    EXPECT_EQ(fieldText(files, 1, 1), "bbb");
    EXPECT_EQ(fieldText(files, 1, 2), "");
    EXPECT_EQ(fieldText(files, 1, 3), "bb");
    closeFile(files, 1);

    openRecordFile(files, 1, "R.DAT", 0);
    // 100 + 29 = 129 is one byte too many. The refusal leaves the file open, and the next
    // definition must still succeed.
    EXPECT_EQ(fatalCode([&] { defineFields(files, 1, {100, 29}); }), errc::fieldOverflow);
    defineFields(files, 1, {100, 28});  // exactly 128 fits
}

TEST_F(FilesTest, EveryRecordReadGoesToTheFile) {
    writeFile("DBFIND.DAT", record("A001", 'B', "p.  1", "Old text."));
    FileTable files(dir.string());
    openRecordFile(files, 2, "DBFIND.DAT", 256);
    defineFields(files, 2, findingFields);
    readRecord(files, 2, 1);
    EXPECT_EQ(fieldText(files, 2, 1), "A001");

    // The file changes while it is open, and the same record number is asked for again; a buffer
    // kept from the first read would still give A001.
    writeFile("DBFIND.DAT", record("Z999", 'Q', "p.  2", "New text."));
    readRecord(files, 2, 1);
    EXPECT_EQ(fieldText(files, 2, 1), "Z999");
    EXPECT_EQ(fieldText(files, 2, 4).substr(0, 9), "New text.");

    writeFile("DBFIND.DAT", "");  // cut off entirely: the record reads as zeros
    readRecord(files, 2, 1);
    EXPECT_EQ(fieldText(files, 2, 1), zeros(4));
}

TEST_F(FilesTest, RecordFileErrors) {
    FileTable files(dir.string());
    openRecordFile(files, 2, "DBFIND.DAT", 256);
    // 4 + 1 + 5 + 247 = 257, one more than the record holds. The negative width below would fit by
    // its sum, so it has to be refused for itself.
    EXPECT_EQ(fatalCode([&] { defineFields(files, 2, {4, 1, 5, 247}); }), errc::fieldOverflow);
    EXPECT_EQ(fatalCode([&] { defineFields(files, 2, {4, -1, 5}); }), errc::illegalFunctionCall);
    defineFields(files, 2, findingFields);
    // Record 0 and a negative record number are different errors and must keep their separate
    // codes.
    EXPECT_EQ(fatalCode([&] { readRecord(files, 2, 0); }), errc::badRecordNumber);
    EXPECT_EQ(fatalCode([&] { readRecord(files, 2, -1); }), errc::illegalFunctionCall);
    EXPECT_EQ(fatalCode([&] { fieldText(files, 2, 5); }), errc::illegalFunctionCall);
    EXPECT_EQ(fatalCode([&] { fieldText(files, 2, 0); }), errc::illegalFunctionCall);
    EXPECT_EQ(fatalCode([&] { openRecordFile(files, 1, "X.DAT", -1); }), errc::illegalFunctionCall);
    // Only DBFIND.DAT counts: the refused opening of X.DAT must not leave its number taken.
    EXPECT_EQ(openFileCount(files), 1);
}

// ------------------------------------------------------------ the file table

TEST_F(FilesTest, FileNumbersAndModes) {
    writeFile("@SB.OVL", "line\r");
    FileTable files(dir.string());
    EXPECT_EQ(openFileCount(files), 0);

    openRecordFile(files, 2, "DBFIND.DAT", 256);
    // A number in use is refused whatever the mode of the file that holds it, and even for the
    // same file again.
    EXPECT_EQ(fatalCode([&] { openRecordFile(files, 2, "DBFIND.DAT", 256); }), errc::fileAlreadyOpen);
    EXPECT_EQ(fatalCode([&] { openTextFile(files, 2, "@SB.OVL"); }), errc::fileAlreadyOpen);
    openTextFile(files, 3, "@SB.OVL");
    EXPECT_EQ(openFileCount(files), 2);

    // A number outside 1 to 127, one with no file, or a file of the other mode.
    for (int bad : {0, -1, 128}) {
        EXPECT_EQ(fatalCode([&] { openTextFile(files, bad, "@SB.OVL"); }), errc::illegalFunctionCall) << bad;
        EXPECT_EQ(fatalCode([&] { openRecordFile(files, bad, "DBFIND.DAT", 256); }), errc::illegalFunctionCall) << bad;
    }
    // Number 4 is in range but has no file, which is an illegal call; the wrong mode can be
    // reported only where a file is open, as for 2 and 3 below.
    EXPECT_EQ(fatalCode([&] { readTextLine(files, 4); }), errc::illegalFunctionCall);
    EXPECT_EQ(fatalCode([&] { readRecord(files, 4, 1); }), errc::illegalFunctionCall);
    EXPECT_EQ(fatalCode([&] { readTextLine(files, 2); }), errc::badFileMode);
    EXPECT_EQ(fatalCode([&] { atEndOfFile(files, 2); }), errc::badFileMode);
    EXPECT_EQ(fatalCode([&] { readRecord(files, 3, 1); }), errc::badFileMode);
    EXPECT_EQ(fatalCode([&] { defineFields(files, 3, {1}); }), errc::badFileMode);

    closeFile(files, 4);    // no file: nothing happens
    closeFile(files, 200);  // no such number: nothing happens
    closeFile(files, 3);
    closeFile(files, 3);
    EXPECT_EQ(openFileCount(files), 1);
    EXPECT_EQ(fatalCode([&] { fieldText(files, 3, 1); }), errc::illegalFunctionCall);  // closed

    openTextFile(files, 3, "@SB.OVL");  // the number is free again
    // The same file is open under two numbers, and 127 is the highest one allowed.
    openTextFile(files, 127, "@SB.OVL");
    EXPECT_EQ(readTextLine(files, 127), "line");
    closeAllFiles(files);
    EXPECT_EQ(openFileCount(files), 0);
}

// True when `fd` is an open descriptor of this process.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(FilesTest, TableClosesItsFilesWhenDestroyed) {
    writeFile("@SB.OVL", "line\r");
    int textFd = -1;
    int recordFd = -1;
    {
        FileTable files(dir.string());
        openTextFile(files, 3, "@SB.OVL");
        openRecordFile(files, 2, "DBFIND.DAT", 256);
        // The descriptors are copied out because the table is gone when they are checked. No file
        // may be opened between its end and those checks, or the system could give the same
        // numbers out again.
        textFd = files.slots[3]->fd.get();
        recordFd = files.slots[2]->fd.get();
        // Without this check the test would also pass if the descriptors had never been open.
        ASSERT_TRUE(isOpen(textFd));
        ASSERT_TRUE(isOpen(recordFd));
    }
    EXPECT_FALSE(isOpen(textFd));
    EXPECT_FALSE(isOpen(recordFd));
}

TEST_F(FilesTest, NamesThatLeaveTheDirectoryAreRefused) {
    // The folder really exists, so the refusal must come from the name itself and not from a
    // failed opening.
    fs::create_directory(dir / "sub");
    FileTable files(dir.string());
    EXPECT_EQ(fatalCode([&] { openRecordFile(files, 2, "sub/DBFIND.DAT", 256); }), errc::illegalFunctionCall);
    EXPECT_EQ(fatalCode([&] { openTextFile(files, 3, "../@SB.OVL"); }), errc::illegalFunctionCall);
    EXPECT_EQ(fatalCode([&] { openTextFile(files, 3, ""); }), errc::illegalFunctionCall);
    // Opening a record file creates a missing one, so the name must be refused before anything
    // touches the disk.
    EXPECT_FALSE(fs::exists(dir / "sub" / "DBFIND.DAT"));
    EXPECT_EQ(openFileCount(files), 0);
}

// ------------------------------------------------------------ failing disks

TEST_F(FilesTest, RecordFileThatCannotBeCreatedInAMissingDirectory) {
    // The data directory is a regular file, so nothing can be created in it
    // (this also holds for root, whom permission bits do not stop).
    writeFile("plain", "not a directory");
    FileTable files((dir / "plain").string());
    EXPECT_EQ(fatalCode([&] { openRecordFile(files, 2, "DBFIND.DAT", 256); }), errc::diskNotReady);
    EXPECT_EQ(openFileCount(files), 0);
}

TEST_F(FilesTest, RecordFileThatCannotBeCreatedInAReadOnlyDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from writing";
    // The write permission is taken away and not given back. Removing the folder later works
    // because it is empty: that needs write permission in its parent, not in itself.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    FileTable files(dir.string());
    EXPECT_EQ(fatalCode([&] { openRecordFile(files, 2, "DBFIND.DAT", 256); }), errc::diskWriteProtect);
    EXPECT_EQ(openFileCount(files), 0);
}

TEST_F(FilesTest, NoFreeDescriptorIsTooManyFiles) {
    // The file is written before the limit is lowered, since writing it takes a descriptor too.
    writeFile("@SB.OVL", "line\r");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // The lowest free descriptor becomes the last one allowed, then is taken.
    int last = open("/dev/null", O_RDONLY);
    ASSERT_GE(last, 0);
    rlimit tight = old;
    // The limit is one more than the highest descriptor allowed. As open returns the lowest free
    // number, a last of 7 means that 0 to 7 are all taken, and a limit of 8 leaves none.
    tight.rlim_cur = static_cast<rlim_t>(last) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);

    FileTable files(dir.string());
    // The codes are kept and compared only after the old limit is back, so that a failing check
    // can neither run short of descriptors nor leave the limit in place for later tests.
    int missing = fatalCode([&] { openRecordFile(files, 2, "DBFIND.DAT", 256); });
    int existing = fatalCode([&] { openTextFile(files, 3, "@SB.OVL"); });

    setrlimit(RLIMIT_NOFILE, &old);
    close(last);
    EXPECT_EQ(missing, errc::tooManyFiles);
    EXPECT_EQ(existing, errc::tooManyFiles);
    EXPECT_EQ(openFileCount(files), 0);
}

// Puts a directory's descriptor under an open file, so that its reads fail.
void breakReads(FileTable& files, int number, const fs::path& directory) {
    int broken = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_GE(broken, 0);
    files.slots[number]->fd.reset(broken);
}

TEST_F(FilesTest, FailingReadsAreDiskErrors) {
    writeFile("@SB.OVL", "line\r");
    FileTable files(dir.string());
    // Both files are opened normally first, because opening a directory by name is refused
    // already; only the descriptor beneath is exchanged.
    openRecordFile(files, 2, "DBFIND.DAT", 256);
    openTextFile(files, 3, "@SB.OVL");
    breakReads(files, 2, dir);
    breakReads(files, 3, dir);
    EXPECT_EQ(fatalCode([&] { readRecord(files, 2, 1); }), errc::diskMediaError);
    // Nothing has been read from the text file yet, so the end test itself must fetch the first
    // block and can fail. The read after it must fail as well: a disk error is not to be
    // remembered as the end of the file.
    EXPECT_EQ(fatalCode([&] { atEndOfFile(files, 3); }), errc::diskMediaError);
    EXPECT_EQ(fatalCode([&] { readTextLine(files, 3); }), errc::diskMediaError);
}

}  // namespace
}  // namespace quendar
