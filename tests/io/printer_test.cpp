// The printer stream: column counter, automatic line end and its sinks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "io/printer/file_printer_sink.h"
#include "io/fatal.h"
#include "support/fake_clock.h"
#include "support/memory_printer_sink.h"
#include "support/temp_dir.h"

namespace quendar {
namespace {

TEST(Printer, LineEndsAreCrLfAndColumn80EndsTheLine) {
    MemoryPrinterSink sink;
    Printer pr(sink);
    writeText(pr, "ab");
    endLine(pr);
    writeText(pr, std::string(85, 'x'));
    EXPECT_EQ(sink.bytes, "ab\r\n" + std::string(80, 'x') + "\r\n" + "xxxxx");
    EXPECT_EQ(pr.columnCounter, 5);
}

TEST(Printer, ControlCharactersAreSentWithoutCounting) {
    MemoryPrinterSink sink;
    Printer pr(sink);
    writeText(pr, "\a");
    EXPECT_EQ(pr.columnCounter, 0);
    EXPECT_EQ(sink.bytes, "\a");
}

TEST(Printer, NumberItemsAndFitRule) {
    MemoryPrinterSink sink;
    Printer pr(sink);
    writeText(pr, std::string(76, '.'));
    writeNumber(pr, 37);  // 4 long, 4 columns left: fits, and column 80 ends the line
    writeNumber(pr, 5);
    writeText(pr, std::string(76, '.'));
    writeNumber(pr, 37);  // 3 columns left: a line end first
    EXPECT_EQ(sink.bytes, std::string(76, '.') + " 37 " + "\r\n" + " 5 " + std::string(76, '.') + "\r\n" + " 37 ");
}

// Printed characters in the code page's bytes, or in UTF-8 when asked: the
// upper half becomes the characters the code page shows, control codes and
// ASCII stay, and the columns are counted in characters either way.
TEST(Printer, WritesTheCodePageOrUtf8) {
    struct Case {
        const char* name;
        PrinterEncoding encoding;
        std::string printed;
        std::string bytes;
    };
    const std::string eighty = std::string(78, 'x') + "\x82\xc9";
    const Case cases[] = {
        {"code page", PrinterEncoding::Cp437, "caf\x82\a", "caf\x82\a"},
        {"UTF-8", PrinterEncoding::Utf8, "caf\x82\a", "caf\xc3\xa9\a"},
        {"UTF-8 box drawing", PrinterEncoding::Utf8, "\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
        {"UTF-8 at column 80", PrinterEncoding::Utf8, eighty, std::string(78, 'x') + "\xc3\xa9\xe2\x95\x94\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPrinterSink sink;
        Printer pr(sink);
        pr.encoding = c.encoding;
        writeText(pr, c.printed);
        EXPECT_EQ(sink.bytes, c.bytes);
    }
}

// Each item reaches the sink as soon as it is complete.
TEST(Printer, EveryItemIsHandedOverAtOnce) {
    struct CountingSink final : PrinterSink {
        int writes = 0;
        std::string bytes;
        void write(std::string_view b, Here) override {
            ++writes;
            bytes.append(b);
        }
    } sink;
    Printer pr(sink);
    writeText(pr, "Page ");
    EXPECT_EQ(sink.bytes, "Page ");
    writeNumber(pr, 2);
    EXPECT_EQ(sink.bytes, "Page  2 ");
    endLine(pr);
    EXPECT_EQ(sink.bytes, "Page  2 \r\n");
}

int codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.code;
    }
    return 0;
}

TEST(FilePrinter, AppendsAndNeverTruncatesAnEarlierCopy) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "earlier copy\r\n");
    {
        FilePrinterSink sink(file.string(), 1000);
        Printer pr(sink);
        writeText(pr, "new");
        endLine(pr);
    }
    EXPECT_EQ(testing::readFile(file), "earlier copy\r\nnew\r\n");
}

TEST(FilePrinter, NothingIsOpenedBeforeTheFirstCharacter) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    { FilePrinterSink sink(file.string(), 1000); }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(FilePrinter, Failures) {
    testing::TempDir dir;
    // A destination that cannot be opened.
    FilePrinterSink missing((dir.path / "no-such-folder" / "PRINTER.TXT").string(), 1000);
    EXPECT_EQ(codeOf([&] { missing.write("x", Here::current()); }), errc::deviceUnavailable);
    EXPECT_EQ(missing.failure, "No such file or directory");
    // A full device.
    FilePrinterSink full("/dev/full", 1000);
    EXPECT_EQ(codeOf([&] { full.write("x", Here::current()); }), errc::outOfPaper);
    EXPECT_EQ(full.failure, "No space left on device");
}

TEST(FilePrinter, FifoWithoutReaderTimesOut) {
    testing::TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FilePrinterSink sink(fifo.string(), 50);
    EXPECT_EQ(codeOf([&] { sink.write("x", Here::current()); }), errc::deviceTimeout);
}

// The wait for a reader ends when one comes, and the copy reaches it. The
// reader opens when the sink starts to wait (its beforeWait), so that the
// first open surely finds none.
TEST(FilePrinter, FifoWhoseReaderComesDuringTheWaitGetsTheCopy) {
    testing::TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FilePrinterSink sink(fifo.string(), 60'000);
    int reader = -1;
    int waits = 0;
    sink.beforeWait = [&] {
        if (++waits == 1) reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    };
    sink.write("copy", Here::current());
    sink.close();
    ASSERT_GE(reader, 0);
    char buf[16] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf), "copy");
    ::close(reader);
}

// A stop request while no reader has come ends the wait, and leaves no
// reader waiting behind: the FIFO still has none afterwards.
TEST(FilePrinter, StopRequestWhileWaitingForAReaderEndsTheWait) {
    testing::TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FilePrinterSink sink(fifo.string(), 60'000);
    sink.beforeWait = [] { throw TerminateRequested{SIGTERM}; };
    EXPECT_THROW(sink.write("x", Here::current()), TerminateRequested);
    errno = 0;
    EXPECT_LT(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK), 0);
    EXPECT_EQ(errno, ENXIO);
}

TEST(FilePrinter, FifoWhoseReaderStopsReadingTimesOutKeepingWhatWasAccepted) {
    testing::TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FilePrinterSink sink(fifo.string(), 50);
    const std::string big(1 << 20, 'x');  // more than a pipe holds
    EXPECT_EQ(codeOf([&] { sink.write(big, Here::current()); }), errc::deviceTimeout);
    char buf[4096];
    EXPECT_GT(::read(reader, buf, sizeof buf), 0);
    ::close(reader);
}

// One copy: a line, then the end of the copy.
void printCopy(FilePrinterSink& sink, const std::string& text) {
    Printer pr(sink);
    writeText(pr, text);
    endLine(pr);
    endCopy(pr);
}

// Each copy opens the path afresh: a file moved away or removed between two
// copies keeps the first copy, and the second is in a new file at the path.
TEST(FilePrinter, EachCopyOpensThePathAfresh) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    FilePrinterSink sink(file.string(), 1000);
    printCopy(sink, "first");
    std::filesystem::rename(file, dir.path / "SENT.TXT");
    printCopy(sink, "second");
    std::filesystem::remove(file);
    printCopy(sink, "third");
    printCopy(sink, "fourth");
    EXPECT_EQ(testing::readFile(dir.path / "SENT.TXT"), "first\r\n");
    EXPECT_EQ(testing::readFile(file), "third\r\nfourth\r\n");
}

// The names in a folder.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// True when nobody holds the file's lock (it is taken and given back at once).
bool lockIsFree(const std::filesystem::path& file) {
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(other, 0);
    const bool free = ::flock(other, LOCK_EX | LOCK_NB) == 0;
    ::close(other);
    return free;
}

// The lock of `file` held by another session, as long as the object lives.
struct OtherCopy {
    explicit OtherCopy(const std::filesystem::path& file) : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    }
    ~OtherCopy() { ends(); }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    void ends() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd;
};

// A copy nobody else prints into the file at the same time goes straight
// in, item by item, under the file's lock: at a pause the file already
// holds what the copy printed, and nothing else is made in the folder.
TEST(FilePrinter, AnUncontendedCopyIsWrittenStraightInUnderTheLock) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "earlier\r\n");
    FilePrinterSink sink(file.string(), 1000);
    Printer pr(sink);
    writeText(pr, "part one");
    endLine(pr);
    EXPECT_EQ(testing::readFile(file), "earlier\r\npart one\r\n");
    EXPECT_FALSE(lockIsFree(file));
    EXPECT_FALSE(sink.gathering);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"PRINTER.TXT"});
    writeText(pr, "part two");
    endLine(pr);
    endCopy(pr);
    EXPECT_EQ(testing::readFile(file), "earlier\r\npart one\r\npart two\r\n");
    EXPECT_TRUE(lockIsFree(file));
}

// While another copy holds the lock, the copy is gathered apart, in a file
// no name in the folder shows; at its first item after the other copy ends,
// the gathered part is appended and the copy goes on straight in.
TEST(FilePrinter, AContendedCopyIsGatheredUntilTheLockIsFree) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "theirs\r\n");
    OtherCopy other(file);
    FilePrinterSink sink(file.string(), 1000);
    Printer pr(sink);
    writeText(pr, "part one");
    endLine(pr);
    EXPECT_TRUE(sink.gathering);
    EXPECT_EQ(testing::readFile(file), "theirs\r\n");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"PRINTER.TXT"});
    other.ends();
    writeText(pr, "part two");
    EXPECT_FALSE(sink.gathering);
    EXPECT_EQ(testing::readFile(file), "theirs\r\npart one\r\npart two");
    EXPECT_FALSE(lockIsFree(file));
    endLine(pr);
    endCopy(pr);
    EXPECT_EQ(testing::readFile(file), "theirs\r\npart one\r\npart two\r\n");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"PRINTER.TXT"});
}

// A session whose copy stands at a pause does not keep another one from
// printing into the same file: the other's copies end at once, wait apart,
// and follow the paused copy whole, in the order they ended, once it ends.
TEST(FilePrinter, ACopyAtAPauseLetsAnotherSessionPrint) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    FilePrinterSink paused(file.string(), 1000);
    Printer first(paused);
    writeText(first, "first, part one");
    endLine(first);
    FilePrinterSink other(file.string(), 60'000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(codeOf([&] { printCopy(other, "second"); }), 0) << other.failure;
    EXPECT_EQ(codeOf([&] { printCopy(other, "third"); }), 0) << other.failure;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(testing::readFile(file), "first, part one\r\n");
    writeText(first, "first, part two");
    endLine(first);
    endCopy(first);
    other.waiting.awaitAppended();
    EXPECT_EQ(testing::readFile(file), "first, part one\r\nfirst, part two\r\nsecond\r\nthird\r\n");
    printCopy(other, "fourth");
    EXPECT_EQ(testing::readFile(file), "first, part one\r\nfirst, part two\r\nsecond\r\nthird\r\nfourth\r\n");
}

// When the program ends (a fatal error, the interrupt key, a stop request)
// while a copy is gathered, the gathered part is appended at once, though
// another copy holds the lock: the close waits for nothing (the limit here
// would stall the test for a minute), raises nothing, and leaves no
// descriptor open.
TEST(FilePrinter, TheProgramsEndAppendsAGatheredCopyAtOnce) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "theirs\r\n");
    OtherCopy other(file);
    const auto openDescriptors = [] {
        const std::filesystem::directory_iterator all("/proc/self/fd");
        return std::distance(begin(all), end(all));
    };
    const auto before = openDescriptors();
    FilePrinterSink sink(file.string(), 60'000);
    sink.beforeWait = [] { throw TerminateRequested{SIGTERM}; };
    Printer pr(sink);
    writeText(pr, "half a copy");
    endLine(pr);
    EXPECT_TRUE(sink.gathering);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(sink.close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(testing::readFile(file), "theirs\r\nhalf a copy\r\n");
    EXPECT_FALSE(sink.gathering);
    EXPECT_EQ(openDescriptors(), before);
}

// A copy still waiting for another copy's lock when the program ends goes
// in at once, and the program's end waits for nothing.
TEST(FilePrinter, AWaitingCopyIsAppendedAtTheProgramsEnd) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "theirs, part one\r\n");
    OtherCopy other(file);
    FilePrinterSink sink(file.string(), 60'000);
    printCopy(sink, "mine");
    EXPECT_FALSE(sink.waiting.empty());
    EXPECT_EQ(testing::readFile(file), "theirs, part one\r\n");
    const auto start = std::chrono::steady_clock::now();
    sink.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(sink.waiting.empty());
    EXPECT_EQ(testing::readFile(file), "theirs, part one\r\nmine\r\n");
}

// Where no private file can be made beside the printer file (a folder
// that may not be written), the copy cannot be gathered: uncontended it goes
// straight in as ever; while another copy holds the lock past the time
// limit, its first character fails with "Device Timeout".
TEST(FilePrinter, WithoutRoomForAPrivateFileAContendedCopyWaitsAtItsStart) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "");
    fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    constexpr uid_t nobody = 65534;
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        ASSERT_EQ(::seteuid(nobody), 0);
    } else {
        fs::permissions(dir.path, fs::perms::owner_write, fs::perm_options::remove);
    }
    {
        FilePrinterSink sink(file.string(), 50);
        Printer pr(sink);
        writeText(pr, "straight in");
        endLine(pr);
        EXPECT_EQ(testing::readFile(file), "straight in\r\n");
        endCopy(pr);
        OtherCopy other(file);
        EXPECT_EQ(codeOf([&] { writeText(pr, "held up"); }), errc::deviceTimeout);
        EXPECT_NE(sink.failure.find("another copy held the file"), std::string::npos) << sink.failure;
        EXPECT_FALSE(sink.gathering);
    }
    if (asNobody) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    fs::permissions(dir.path, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(testing::readFile(file), "straight in\r\n");
}

// A copy that waited for the lock on a file that was moved away meanwhile
// goes to the file at the path, not into the moved one.
TEST(FilePrinter, AFileMovedAwayDuringTheWaitIsNotPrintedInto) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    const auto sent = dir.path / "SENT.TXT";
    testing::writeFile(file, "theirs\r\n");
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    FilePrinterSink sink(file.string(), 10000);
    std::thread printing([&] { printCopy(sink, "mine"); });
    // Whether the copy has begun to wait or not, it must not land in SENT.TXT.
    std::filesystem::rename(file, sent);
    ::close(other);
    printing.join();
    sink.waiting.awaitAppended();
    EXPECT_EQ(testing::readFile(sent), "theirs\r\n");
    EXPECT_EQ(testing::readFile(file), "mine\r\n");
}

// The sink measures its limit on the clock it is given: a printer pipe that
// nobody reads times out after the limit on that clock, here a fake one that
// moves only when slept on, so no real time passes.
TEST(FilePrinterSink, MeasuresItsLimitOnTheProgramsClock) {
    testing::TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FakeClock clock;
    FilePrinterSink sink(fifo.string(), 5000);
    sink.clock = &clock;
    const auto start = clock.now();
    int code = 0;
    try {
        sink.write("x", Here::current());
    } catch (const FatalError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, errc::deviceTimeout);
    EXPECT_GE(clock.now() - start, std::chrono::milliseconds(5000));
    EXPECT_LT(clock.now() - start, std::chrono::milliseconds(5100));
}

}  // namespace
}  // namespace quendar
