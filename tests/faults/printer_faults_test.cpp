// The printer failing under a whole program run: a destination that cannot
// be opened, a full device, a pipe nobody reads, a write error, and a
// printer that fails at every character of a printed listing in turn. Each
// run ends with the fatal report; what was printed before the failure stays
// printed, and an earlier copy in the printer file is never cut.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fault_helpers.h"
#include "io/printer/file_printer_sink.h"

namespace quendar::testing {
namespace {

const std::string earlierCopy = "an earlier printed copy\r\n";

// A page of 30 lines after its title: one pause on the screen, one printed page.
std::string longPage() {
    std::vector<std::string> lines = {"title"};
    for (int i = 1; i <= 30; ++i) lines.push_back("Line " + std::to_string(i) + " of the page.");
    return pageFile(lines);
}

// Keys that show page A of the Information Menu with a printed copy.
void typePageWithCopy(HeadlessTerminal& t) {
    t.type("x");
    t.typeLine("I");
    t.typeLine("A");
    t.typeLine("Y");
    t.typeLine("");  // past the pause
}

// Keys that list the findings of MATHEMATICS (six of them) with a printed copy.
void typeListingWithCopy(HeadlessTerminal& t) {
    t.type("x");
    t.typeLine("S");
    t.typeLine("S");
    t.typeLine("S");
    t.typeLine("math");
    t.typeLine("L");
    t.typeLine("Y");
    t.typeLine("");  // past the pause after three findings
    t.type("k");     // the key at the end of the listing
}

// The sample database with the long page, and a program printing into `sink`.
struct PrintingRun {
    explicit PrintingRun(PrinterSink* sink) {
        writeFile(h.dir.path / "@HA.OVL", longPage());
        if (sink) h.program = std::make_unique<Program>(h.terminal, h.clock, *sink, h.dir.path.string());
    }
    ProgramHarness h;
};

// What the printer receives when nothing fails.
std::string referenceCopy(const std::function<void(HeadlessTerminal&)>& keys) {
    PrintingRun run(nullptr);
    keys(run.h.terminal);
    EXPECT_TRUE(runWholeSession(run.h).scriptExhausted);
    return run.h.printerSink.bytes;
}

// Runs the page with a copy into a file printer at `path`; the report must be `message`.
void expectPrinterFailure(const std::string& path, int timeoutMs, const std::string& message) {
    FilePrinterSink sink(path, timeoutMs);
    PrintingRun run(&sink);
    typePageWithCopy(run.h.terminal);
    const SessionEnd end = runWholeSession(run.h);
    ASSERT_FALSE(end.scriptExhausted) << run.h.screenText();
    EXPECT_EQ(end.status, 1);
    EXPECT_TRUE(reportRow(run.h, message).has_value()) << run.h.screenText();
    EXPECT_EQ(openFileCount(run.h.p().files), 0);
    EXPECT_FALSE(sink.fd.valid()) << "the printer was left open";
    EXPECT_FALSE(sink.gathering) << "the copy's private file was left open";
}

TEST(PrinterFaults, DestinationThatCannotBeOpenedIsDeviceUnavailable) {
    TempDir dir;
    expectPrinterFailure((dir.path / "no-such-folder" / "PRINTER.TXT").string(), 1000, "Device Unavailable");
    expectPrinterFailure(dir.path.string(), 1000, "Device Unavailable");  // a folder
}

TEST(PrinterFaults, UnwritablePrinterFileKeepsItsEarlierCopy) {
    TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    writeFile(file, earlierCopy);
    {
        UnwritableFolder readOnly(dir.path);
        expectPrinterFailure(file.string(), 1000, "Device Unavailable");
    }
    EXPECT_EQ(readFile(file), earlierCopy);
}

TEST(PrinterFaults, FullDeviceIsOutOfPaper) { expectPrinterFailure("/dev/full", 1000, "Out of Paper"); }

TEST(PrinterFaults, PipeThatNobodyReadsTimesOutWithinTheLimit) {
    TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr int limitMs = 200;
    const auto start = std::chrono::steady_clock::now();
    expectPrinterFailure(fifo.string(), limitMs, "Device Timeout");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(limitMs));
    EXPECT_LT(took, std::chrono::milliseconds(limitMs + 2000));
}

// A write that fails part way past the largest file the process may write
// (the bound the gateway sets on a session's copies) is "Out of Paper", as a
// full disk is; the earlier copy and every character accepted before the
// failure stay in the file.
TEST(PrinterFaults, FileSizeBoundIsOutOfPaperAndKeepsWhatWasPrinted) {
    const std::string reference = referenceCopy(typePageWithCopy);
    ASSERT_GT(reference.size(), 200u);
    TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    writeFile(file, earlierCopy);
    constexpr rlim_t accepted = 150;

    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = earlierCopy.size() + accepted;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    expectPrinterFailure(file.string(), 1000, "Out of Paper");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(file), earlierCopy + reference.substr(0, accepted));
}

// A run in a child process with a mount namespace of its own, in which
// `folder` is a small file system in memory (tmpfs) of `size` bytes. The
// child's findings come back as text (empty when all was well); nothing
// when this machine lets no test make such a file system, and then `refused`
// says which step failed and why.
std::optional<std::string> inSmallFileSystem(const std::filesystem::path& folder, const std::string& size,
                                             const std::function<std::string()>& body, std::string& refused) {
    int findings[2];
    if (::pipe(findings) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(findings[0]);
        // "\x01" and the step that failed: no file system of its own.
        const auto failed = [](const char* step) { return std::string("\x01") + step + ": " + std::strerror(errno); };
        std::string said;
        if (::unshare(CLONE_NEWNS) != 0) said = failed("a mount namespace of its own (unshare)");
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            said = failed("its mounts made private");
        else if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            said = failed("a tmpfs mounted");
        else said = body();
        if (::write(findings[1], said.data(), said.size()) < 0) _exit(2);
        _exit(0);
    }
    ::close(findings[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(findings[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(findings[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said.starts_with("\x01")) {
        refused = said.substr(1);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended badly";
    return said;
}

// A full disk under a printer file: the copy fails with "Out of Paper" where
// the disk filled up, within a page of the disk's blocks, and what it got
// so far is in the file after the earlier copy. So too while another copy
// holds the file's lock: the copy is then gathered apart, on the same disk,
// and the program's end appends what it got, in no more room than writing
// it straight in takes.
TEST(PrinterFaults, AFullDiskIsOutOfPaperWhereItFillsUp) {
    std::vector<std::string> lines = {"title"};
    for (int i = 1; i <= 400; ++i) lines.push_back("Line " + std::to_string(i) + " of a page too long for the disk.");
    const std::string page = pageFile(lines);
    const auto keys = [](HeadlessTerminal& t) {
        t.type("x");
        t.typeLine("I");
        t.typeLine("A");
        t.typeLine("C");  // a copy without pauses
    };
    std::string reference;
    {
        PrintingRun run(nullptr);
        writeFile(run.h.dir.path / "@HA.OVL", page);
        keys(run.h.terminal);
        EXPECT_TRUE(runWholeSession(run.h).scriptExhausted);
        reference = run.h.printerSink.bytes;
    }
    constexpr std::size_t blockBytes = 4096;
    constexpr std::size_t roomLeft = 2 * blockBytes;
    ASSERT_GT(reference.size(), 2 * roomLeft);

    for (const bool contended : {false, true}) {
        SCOPED_TRACE(contended ? "another copy holds the lock" : "nobody else prints");
        TempDir spool;
        std::string refused;
        const auto result = inSmallFileSystem(
            spool.path, "1m",
            [&]() -> std::string {
                const auto file = spool.path / "PRINTER.TXT";
                writeFile(file, earlierCopy);
                const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                if (contended && ::flock(other, LOCK_EX) != 0) return "cannot lock the file";
                // Everything else taken, but for the room left.
                const auto filler = spool.path / "FILLER";
                const int fill = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                const std::string block(blockBytes, 'f');
                off_t size = 0;
                while (::write(fill, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
                    size += blockBytes;
                if (::ftruncate(fill, size - static_cast<off_t>(roomLeft)) != 0) return "cannot make room";
                ::close(fill);

                FilePrinterSink sink(file.string(), 1000);
                PrintingRun run(&sink);
                writeFile(run.h.dir.path / "@HA.OVL", page);
                keys(run.h.terminal);
                const SessionEnd end = runWholeSession(run.h);
                std::string findings;
                if (end.scriptExhausted || end.status != 1) findings += "the copy did not fail; ";
                if (!reportRow(run.h, "Out of Paper"))
                    findings += "no Out of Paper report:\n" + run.h.screenText() + "\n";
                const std::string printed = readFile(file);
                if (!printed.starts_with(earlierCopy)) return findings + "the earlier copy was cut";
                const std::string got = printed.substr(earlierCopy.size());
                if (reference.substr(0, got.size()) != got) findings += "the copy is not the reference's start; ";
                if (got.size() + blockBytes < roomLeft || got.size() > roomLeft + blockBytes)
                    findings += "the copy stopped at " + std::to_string(got.size()) + " characters, not about " +
                                std::to_string(roomLeft);
                ::close(other);
                return findings;
            },
            refused);
        if (!result) GTEST_SKIP() << "no file system of a test's own can be made here: " << refused;
        EXPECT_EQ(*result, "");
    }
}

// A printer that fails at character N, for every N of a whole printed copy:
// each run ends with the report of the printer's error, and the printer holds
// exactly the characters before N.
void failAtEveryCharacter(const std::function<void(HeadlessTerminal&)>& keys) {
    const std::string reference = referenceCopy(keys);
    ASSERT_GT(reference.size(), 100u);
    const int codes[] = {errc::deviceFault, errc::outOfPaper, errc::deviceTimeout};
    for (std::size_t n = 1; n <= reference.size() + 1; ++n) {
        SCOPED_TRACE("failing at character " + std::to_string(n));
        const int code = codes[n % 3];
        FailingPrinterSink sink(n, code);
        PrintingRun run(&sink);
        keys(run.h.terminal);
        const SessionEnd end = runWholeSession(run.h);
        if (n > reference.size()) {
            // One past the end: nothing fails.
            EXPECT_TRUE(end.scriptExhausted);
            EXPECT_EQ(sink.bytes, reference);
            continue;
        }
        ASSERT_FALSE(end.scriptExhausted) << run.h.screenText();
        ASSERT_EQ(end.status, 1);
        ASSERT_EQ(sink.bytes, reference.substr(0, n - 1));
        ASSERT_TRUE(reportRow(run.h, std::string(errorMessage(code))).has_value()) << run.h.screenText();
        ASSERT_EQ(openFileCount(run.h.p().files), 0);
    }
}

TEST(PrinterFaults, FailingAtEveryCharacterOfAPrintedPage) { failAtEveryCharacter(typePageWithCopy); }

TEST(PrinterFaults, FailingAtEveryCharacterOfAPrintedFindingsListing) { failAtEveryCharacter(typeListingWithCopy); }

// A printer that holds up its first item: it waits (beforeWait) as a real
// destination that accepts nothing would, noting what the screen showed
// then, and times out. With `stopWhileWaiting` a stop request comes during
// the wait.
struct StallingPrinterSink final : PrinterSink {
    StallingPrinterSink(ProgramHarness& harness, bool stop) : h(harness), stopWhileWaiting(stop) {}
    void write(std::string_view, Here where) override {
        const unsigned presentsBefore = h.terminal.presents;
        if (stopWhileWaiting) h.terminal.requestStop(SIGTERM);
        ASSERT_TRUE(beforeWait) << "the program does not handle printer waits";
        beforeWait();
        shownWhileWaiting = h.terminal.presents > presentsBefore;
        rowsWhileWaiting = h.rows();
        fatalError(errc::deviceTimeout, where);
    }
    ProgramHarness& h;
    bool stopWhileWaiting;
    bool shownWhileWaiting = false;
    std::vector<std::string> rowsWhileWaiting;
};

// While the printer holds up the first printed item, the screen already
// shows what was written before it: the cleared page or listing header, not
// the screen of the question before.
TEST(PrinterFaults, WhatWasWrittenIsShownWhileThePrinterHoldsItUp) {
    const struct {
        const char* name;
        std::function<void(HeadlessTerminal&)> keys;
        std::string firstRow;
    } cases[] = {
        {"page", typePageWithCopy, "TOLV Information Retrieval System"},
        {"findings listing", typeListingWithCopy, "TOLV Information Retrieval System"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness h;
        StallingPrinterSink sink(h, false);
        h.program = std::make_unique<Program>(h.terminal, h.clock, sink, h.dir.path.string());
        writeFile(h.dir.path / "@HA.OVL", longPage());
        c.keys(h.terminal);
        const SessionEnd end = runWholeSession(h);
        EXPECT_EQ(end.status, 1);
        EXPECT_TRUE(sink.shownWhileWaiting);
        ASSERT_FALSE(sink.rowsWhileWaiting.empty());
        EXPECT_EQ(sink.rowsWhileWaiting[0].substr(0, c.firstRow.size()), c.firstRow);
        for (const std::string& row : sink.rowsWhileWaiting)
            EXPECT_EQ(row.find("print a copy"), std::string::npos) << "the question is still shown";
    }
}

TEST(PrinterFaults, AStopRequestWhileThePrinterHoldsUpEndsTheProgram) {
    ProgramHarness h;
    StallingPrinterSink sink(h, true);
    h.program = std::make_unique<Program>(h.terminal, h.clock, sink, h.dir.path.string());
    typeListingWithCopy(h.terminal);
    const SessionEnd end = runWholeSession(h);
    EXPECT_FALSE(end.scriptExhausted);
    EXPECT_EQ(end.status, 128 + SIGTERM);
    EXPECT_EQ(reportRow(h, "Device Timeout"), std::nullopt);
    EXPECT_EQ(openFileCount(h.p().files), 0);
}

volatile std::sig_atomic_t stopSignalSeen = 0;
void noteStopSignal(int) { stopSignalSeen = 1; }

// A signal that arrives after the last look for a stop request and before
// the wait on a full pipe begins still ends that wait at once: the look and
// the wait form one step.
TEST(PrinterFaults, ASignalJustBeforeTheWaitOnAFullPipeEndsItAtOnce) {
    TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // reads nothing
    ASSERT_GE(reader, 0);
    struct sigaction noting {};
    noting.sa_handler = noteStopSignal;
    sigemptyset(&noting.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &noting, &previous), 0);
    stopSignalSeen = 0;

    constexpr int limitMs = 3000;
    FilePrinterSink sink(fifo.string(), limitMs);
    int looks = 0;
    sink.beforeWait = [&] {
        ++looks;
        if (stopSignalSeen) throw TerminateRequested{SIGUSR1};
        if (looks == 1) ::raise(SIGUSR1);  // arrives right after the look
    };
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    try {
        sink.write(std::string(1 << 20, 'x'), Here::current());
    } catch (const TerminateRequested&) {
        stopped = true;
    } catch (const FatalError& e) {
        ADD_FAILURE() << "the wait ran to its end: " << errorMessage(e.code);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::close(reader);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(looks, 2);
    EXPECT_LT(took, std::chrono::milliseconds(limitMs / 2));
}

}  // namespace
}  // namespace quendar::testing
