// The command printer: one run of the command for each copy, the copy as its
// standard input, what its failures are reported as, and what it is given
// of the session (nothing but the copy).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "io/printer/command_printer.h"
#include "io/fatal.h"
#include "support/temp_dir.h"

namespace quendar {
namespace {

using testing::readFile;
using testing::TempDir;

int codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.code;
    }
    return 0;
}

// Prints one copy of `text` and ends it; the error code of the failure, or 0.
int printCopy(CommandPrinterSink& sink, const std::string& text) {
    return codeOf([&] {
        Printer pr(sink);
        writeText(pr, text);
        endLine(pr);
        endCopy(pr);
    });
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(CommandPrinter, EachCopyIsOneRunWithTheCopyAsItsInput) {
    TempDir dir;
    const auto runs = dir.path / "runs";
    // Each run writes its input into a file of its own, named by its pid.
    CommandPrinterSink sink("cat > " + quoted(dir.path) + "/copy-$$; echo $$ >> " + quoted(runs), 5000);
    ASSERT_EQ(printCopy(sink, "first copy"), 0);
    EXPECT_EQ(sink.child, -1);
    ASSERT_EQ(printCopy(sink, "second copy"), 0);
    std::vector<std::string> pids;
    std::string text = readFile(runs);
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
        pids.push_back(text.substr(0, at));
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_NE(pids[0], pids[1]);
    EXPECT_EQ(readFile(dir.path / ("copy-" + pids[0])), "first copy\r\n");
    EXPECT_EQ(readFile(dir.path / ("copy-" + pids[1])), "second copy\r\n");
    EXPECT_EQ(sink.failure, "");
}

TEST(CommandPrinter, NothingIsStartedBeforeTheFirstCharacter) {
    TempDir dir;
    {
        CommandPrinterSink sink("touch " + quoted(dir.path / "started"), 5000);
        Printer pr(sink);
        endCopy(pr);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "started"));
}

// How a command's failures are reported, and the words for the line after
// the report (the first line of its standard error, shown safely).
TEST(CommandPrinter, FailuresAndWhatTheySay) {
    struct Case {
        std::string command;
        int code;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"cat > /dev/null; exit 3", errc::deviceFault, "exit status 3"},
        {"cat > /dev/null; echo 'lp: no such printer' >&2; echo more >&2; exit 1", errc::deviceFault,
         "exit status 1: lp: no such printer"},
        {"cat > /dev/null; printf 'bad \\033[2J\\n' >&2; exit 2", errc::deviceFault, "exit status 2: bad \\x1b[2J"},
        {"no-such-printer-command-here", errc::deviceUnavailable, "exit status 127: "},
        {"cat > /dev/null; kill -KILL $$", errc::deviceFault, "ended by signal 9"},
    };
    for (const Case& c : cases) {
        CommandPrinterSink sink(c.command, 5000);
        EXPECT_EQ(printCopy(sink, "a copy"), c.code) << c.command;
        EXPECT_TRUE(sink.failure.starts_with(c.failure)) << c.command << ": " << sink.failure;
        EXPECT_EQ(sink.child, -1) << c.command;
    }
}

// A command that exits before it has read the copy has not printed it.
TEST(CommandPrinter, ACommandThatStopsReadingIsADeviceFault) {
    // As in the program, a pipe without a reader is an error to the writer.
    ::signal(SIGPIPE, SIG_IGN);
    CommandPrinterSink sink("exit 0", 5000);
    const std::string big(1 << 20, 'x');  // more than a pipe holds
    EXPECT_EQ(codeOf([&] { sink.write(big, Here::current()); }), errc::deviceFault);
    EXPECT_EQ(sink.failure, "ended before the end of the copy");
}

// A command that takes nothing, or does not end after its copy, is stopped
// at the time limit; the program does not hang on it.
TEST(CommandPrinter, AStalledCommandTimesOutAndIsKilled) {
    struct Case {
        std::string command;
        std::size_t bytes;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"sleep 30", 1 << 20, "took nothing for 100 ms"},
        {"cat > /dev/null; sleep 30", 10, "did not end within 100 ms after the copy"},
    };
    for (const Case& c : cases) {
        CommandPrinterSink sink(c.command, 100);
        pid_t child = -1;
        const int code = codeOf([&] {
            sink.write(std::string(c.bytes, 'x'), Here::current());
            child = sink.child;
            sink.endCopy(Here::current());
        });
        EXPECT_EQ(code, errc::deviceTimeout) << c.command;
        EXPECT_EQ(sink.failure, c.failure) << c.command;
        EXPECT_EQ(sink.child, -1);
        if (child > 0) {
            EXPECT_NE(::kill(child, 0), 0) << "still there: " << c.command;
        }
    }
}

// The program ending in the middle of a copy: the command gets what was
// printed, ends, and is waited for; nothing is raised.
TEST(CommandPrinter, CloseInTheMiddleOfACopyEndsTheRun) {
    TempDir dir;
    CommandPrinterSink sink("cat > " + quoted(dir.path / "copy"), 5000);
    Printer pr(sink);
    writeText(pr, "half a copy");
    endLine(pr);
    sink.close();
    EXPECT_EQ(sink.child, -1);
    EXPECT_EQ(readFile(dir.path / "copy"), "half a copy\r\n");
}

// The program told to stop in the middle of a copy: its waits raise the stop
// request from now on, yet closing neither raises it again nor waits past the
// time limit. The command gets the end of its input and ends, or is ended.
TEST(CommandPrinter, CloseAfterAStopRequestRaisesNothingAndEndsTheRun) {
    struct Case {
        std::string command;  // after its copy, the run is slow to end or never does
        bool endsByItself;
    };
    TempDir dir;
    const std::vector<Case> cases = {
        {"cat > " + quoted(dir.path / "copy") + "; sleep 0.3", true},
        {"trap '' TERM HUP; cat > /dev/null; sleep 30", false},
    };
    for (const Case& c : cases) {
        CommandPrinterSink sink(c.command, 2000);
        sink.beforeWait = [] { throw TerminateRequested{SIGTERM}; };
        Printer pr(sink);
        writeText(pr, "half a copy");
        endLine(pr);
        const pid_t child = sink.child;
        ASSERT_GT(child, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NO_THROW(sink.close()) << c.command;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900)) << c.command;
        EXPECT_EQ(sink.child, -1);
        EXPECT_NE(::kill(child, 0), 0) << "still there: " << c.command;
        EXPECT_EQ(sink.failure.empty(), c.endsByItself) << sink.failure;
    }
    EXPECT_EQ(readFile(dir.path / "copy"), "half a copy\r\n");
}

// The command gets no open file of the program's, and only the plain part
// of its environment.
TEST(CommandPrinter, TheCommandSeesNothingOfTheSessionButTheCopy) {
    TempDir dir;
    const int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(leaked, 0);
    ::setenv("SSH_ORIGINAL_COMMAND", "typed by the user", 1);
    ::setenv("QUENDAR_SECRET_TEST", "x", 1);
    const std::string fd = std::to_string(leaked);
    CommandPrinterSink sink("cat > /dev/null; env > " + quoted(dir.path / "env") + "; if [ -e /proc/$$/fd/" + fd +
                                " ]; then echo open; else echo closed; fi > " + quoted(dir.path / "fd"),
                            5000);
    EXPECT_EQ(printCopy(sink, "copy"), 0);
    ::close(leaked);
    ::unsetenv("SSH_ORIGINAL_COMMAND");
    ::unsetenv("QUENDAR_SECRET_TEST");
    const std::string env = readFile(dir.path / "env");
    EXPECT_EQ(readFile(dir.path / "fd"), "closed\n");
    EXPECT_EQ(env.find("SSH_ORIGINAL_COMMAND"), std::string::npos) << env;
    EXPECT_EQ(env.find("QUENDAR_SECRET_TEST"), std::string::npos) << env;
    EXPECT_NE(env.find("PATH="), std::string::npos) << env;
}

TEST(CommandPrinter, EnvironmentKeepsOnlyPlainEntries) {
    const std::vector<std::string> given = {
        "PATH=/usr/bin:/bin", "HOME=/home/clerk",     "USER=clerk",     "LANG=en_GB.UTF-8",
        "LC_ALL=$(evil)",     "LC_CTYPE=C.UTF-8",     "PRINTER=office", "TERM=xterm",
        "SSH_CONNECTION=1 2", "QUENDAR_DB=/srv/q",    "TZ=Europe/Oslo", "HOME=/second",
        "LPDEST=bad\033[2J",  "LD_PRELOAD=/tmp/x.so", "DISPLAY=:0",     "noequals",
    };
    const std::vector<std::string> expected = {
        "PATH=/usr/bin:/bin", "HOME=/home/clerk", "USER=clerk",     "LANG=en_GB.UTF-8",
        "LC_CTYPE=C.UTF-8",   "PRINTER=office",   "TZ=Europe/Oslo",
    };
    EXPECT_EQ(commandEnvironment(given), expected);
    EXPECT_EQ(commandEnvironment({"HOME=/h"}),
              (std::vector<std::string>{"HOME=/h", "PATH=/usr/local/bin:/usr/bin:/bin"}));
}

}  // namespace
}  // namespace quendar
