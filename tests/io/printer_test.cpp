// The printer stream: column counter, automatic line end and its sinks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "io/fatal.h"
#include "io/printer/printer.h"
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

// A copy into a regular file is gathered apart, in a file that no name in
// the folder shows, with the file's lock free; at its end it is appended
// whole, after what the file held.
TEST(FilePrinter, ACopyIsGatheredApartAndAppendedWholeAtItsEnd) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "earlier\r\n");
    FilePrinterSink sink(file.string(), 1000);
    Printer pr(sink);
    writeText(pr, "part one");
    endLine(pr);
    EXPECT_TRUE(lockIsFree(file));
    EXPECT_EQ(testing::readFile(file), "earlier\r\n");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"PRINTER.TXT"});
    writeText(pr, "part two");
    endLine(pr);
    endCopy(pr);
    EXPECT_EQ(testing::readFile(file), "earlier\r\npart one\r\npart two\r\n");
    EXPECT_FALSE(sink.gathering);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"PRINTER.TXT"});
}

// A session whose copy stands at a pause does not keep another one from
// printing into the same file: each copy lands whole, in the order they end.
TEST(FilePrinter, ACopyAtAPauseLetsAnotherSessionPrint) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    FilePrinterSink paused(file.string(), 100);
    Printer first(paused);
    writeText(first, "first, part one");
    endLine(first);
    FilePrinterSink other(file.string(), 100);
    Printer second(other);
    writeText(second, "second, whole");
    endLine(second);
    EXPECT_EQ(codeOf([&] { endCopy(second); }), 0) << other.failure;
    writeText(first, "first, part two");
    endLine(first);
    endCopy(first);
    EXPECT_EQ(testing::readFile(file), "second, whole\r\nfirst, part one\r\nfirst, part two\r\n");
}

// A copy cut short (a fatal error, a stop request) is appended as far as it
// got when the program ends; the close raises nothing, a pending stop
// request included.
TEST(FilePrinter, ACopyCutShortIsAppendedAsFarAsItGot) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    FilePrinterSink sink(file.string(), 1000);
    sink.beforeWait = [] { throw TerminateRequested{SIGTERM}; };
    Printer pr(sink);
    writeText(pr, "half a copy");
    endLine(pr);
    EXPECT_NO_THROW(sink.close());
    EXPECT_EQ(testing::readFile(file), "half a copy\r\n");
    EXPECT_FALSE(sink.gathering);
}

// Another copy that holds the file's lock past the time limit makes the
// copy's end "Device Timeout": nothing of it was appended. The next copy,
// once the lock is free, goes in whole.
TEST(FilePrinter, AnotherCopysLockHeldPastTheLimitTimesOut) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "theirs\r\n");
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    FilePrinterSink sink(file.string(), 50);
    EXPECT_EQ(codeOf([&] { printCopy(sink, "mine"); }), errc::deviceTimeout);
    EXPECT_NE(sink.failure.find("another copy held the file"), std::string::npos) << sink.failure;
    sink.close();
    EXPECT_EQ(testing::readFile(file), "theirs\r\n");
    ::close(other);
    sink.failure.clear();
    printCopy(sink, "mine");
    EXPECT_EQ(testing::readFile(file), "theirs\r\nmine\r\n");
}

// A stop request while the copy's end waits for another copy's lock ends
// the wait, and the printer's file is not left open behind it: only the
// copy's private file is still held, for the program's end to append.
TEST(FilePrinter, StopRequestWhileWaitingForTheLockClosesTheFile) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "theirs\r\n");
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const auto openDescriptors = [] {
        const std::filesystem::directory_iterator all("/proc/self/fd");
        return std::distance(begin(all), end(all));
    };
    const auto before = openDescriptors();
    FilePrinterSink sink(file.string(), 60'000);
    sink.beforeWait = [] { throw TerminateRequested{SIGTERM}; };
    sink.write("mine\r\n", Here::current());
    EXPECT_THROW(sink.endCopy(Here::current()), TerminateRequested);
    EXPECT_FALSE(sink.fd.valid());
    EXPECT_TRUE(sink.gathering);
    EXPECT_EQ(openDescriptors(), before + 1);
    EXPECT_EQ(testing::readFile(file), "theirs\r\n");
    ::close(other);
    sink.close();
    EXPECT_FALSE(sink.gathering);
    EXPECT_EQ(openDescriptors(), before - 1);  // the other copy's one is gone too
    EXPECT_EQ(testing::readFile(file), "theirs\r\nmine\r\n");
}

// Where no private file can be made beside the printer file (a folder that
// may not be written), the copy goes straight into the file, locked for the
// whole copy, as it is printed.
TEST(FilePrinter, WithoutRoomForAPrivateFileTheCopyGoesStraightIn) {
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
        FilePrinterSink sink(file.string(), 1000);
        Printer pr(sink);
        writeText(pr, "straight in");
        endLine(pr);
        EXPECT_FALSE(sink.gathering);
        EXPECT_EQ(testing::readFile(file), "straight in\r\n");
        EXPECT_FALSE(lockIsFree(file));
        endCopy(pr);
        EXPECT_TRUE(lockIsFree(file));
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
