// The built quendar-web as a process, with a probe program in place of
// quendar that tells what it was given: the descriptors a session's
// program inherits, the one watch for all printed copies, what the kernel
// lets each program open, the keys it cannot take so soon, the last words
// of a program that ends at once, the bounds on copies, a program that
// cannot be run, and sessions that leave nothing behind under churn.
#include "server_process.h"

namespace quendar::web {
namespace {

using namespace server_process;

TEST(ServerProcessTest, EachProgramGetsItsTerminalAndNoDescriptorOfTheServer) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({});
    ASSERT_NE(server.port, 0) << server.log();
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(std::make_unique<Page>(server.port));
        const std::string said = pages.back()->readUntil(" end");
        EXPECT_EQ(field(said, "fds"), "0,1,2") << said;
        EXPECT_EQ(field(said, "tty"), "yes") << said;
        // The server blocks signals while it starts a program and ignores
        // SIGPIPE: the program gets neither. It ignores SIGXFSZ alone, so
        // that a write past its bound on copies fails rather than ends it.
        EXPECT_EQ(field(said, "blocked"), "0000000000000000") << said;
        EXPECT_EQ(field(said, "ignored"), "0000000001000000") << said;
    }
    // Four sessions and their printer files: still one watch for them all.
    EXPECT_EQ(inotifyInstances(server.pid), 1u);
    pages.clear();
    EXPECT_EQ(server.stop(), 0) << server.log();
}

// What the probe answered to `command` typed to it: "opened", "written", or
// the error's words.
std::string probeAnswer(Page& page, const std::string& command) {
    page.type(command + "\r");
    const std::string said = page.readUntil("answer " + command + " ");
    const auto at = said.rfind("answer " + command + " ");
    if (at == std::string::npos) return "(no answer)";
    const auto from = at + 8 + command.size();
    return said.substr(from, said.find('.', from) - from);
}

bool kernelHasLandlock() {
    // LANDLOCK_CREATE_RULESET_VERSION: the version, or an error where there is none.
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0;
}

// Two visitors' sessions run as one user: the kernel keeps each program from
// the other's copies and terminal, and leaves it its own.
TEST(ServerProcessTest, ASessionsProgramCannotOpenAnotherSessionsCopyOrTerminal) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    if (!kernelHasLandlock()) GTEST_SKIP() << "this kernel offers no Landlock";
    ServerProcess server({});
    ASSERT_NE(server.port, 0) << server.log();
    Page mine(server.port);
    Page other(server.port);
    const std::string mineSaid = mine.readUntil(" end");
    const std::string otherSaid = other.readUntil(" end");
    const std::string theirCopy = field(otherSaid, "printer");
    const std::string theirTerminal = field(otherSaid, "terminal");
    const std::string theirFolder = field(otherSaid, "cwd");
    ASSERT_FALSE(theirCopy.empty() || theirTerminal.empty() || theirFolder.empty()) << otherSaid;
    const struct {
        std::string command;
        std::string answer;
    } cases[] = {
        {"read " + theirCopy, "Permission denied"},        {"write " + theirCopy, "Permission denied"},
        {"write " + theirTerminal, "Permission denied"},   {"read " + theirTerminal, "Permission denied"},
        {"read " + theirFolder, "Permission denied"},      {"read " + field(mineSaid, "printer"), "opened"},
        {"write " + field(mineSaid, "printer"), "opened"}, {"write " + field(mineSaid, "terminal"), "opened"},
        {"read " + field(mineSaid, "cwd"), "opened"},      {"read /etc/passwd", "opened"},
    };
    for (const auto& c : cases) EXPECT_EQ(probeAnswer(mine, c.command), c.answer) << c.command;
    mine.reset();
    other.reset();
    EXPECT_EQ(server.stop(), 0) << server.log();
}

// Keys sent faster than a session takes them are not typed, and the page is
// told how many bytes were not.
TEST(ServerProcessTest, APasteTooSoonAfterAnotherIsToldAsNotTyped) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({});
    ASSERT_NE(server.port, 0) << server.log();
    Page page(server.port);
    page.readUntil(" end");
    const std::string paste(4000, 'a');
    page.type(paste);
    page.type(paste);
    EXPECT_NE(page.readUntil("\"dropped\"").find("{\"type\":\"dropped\",\"bytes\":4000}"), std::string::npos)
        << page.received.substr(0, 400);
    page.reset();
}

// A program that ends at once (a database it cannot read, say) has its last
// words in the log line of its session's end.
TEST(ServerProcessTest, AProgramThatEndsAtOnceHasItsReasonLogged) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    TempFolder bin;
    const std::string program = bin.path + "/quendar";
    std::ofstream(program) << "#!/bin/sh\necho 'quendar: JSUM.BIN: No such file or directory' >&2\nexit 1\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ServerProcess server({"--program", program});
    ASSERT_NE(server.port, 0) << server.log();
    Page page(server.port);
    page.readUntil("\"ended\"");
    EXPECT_TRUE(waitFor([&] { return server.log().find("ended client") != std::string::npos; })) << server.log();
    EXPECT_NE(server.log().find(": program (quendar: JSUM.BIN: No such file or directory)\n"), std::string::npos)
        << server.log();
}

// A session's copies are bounded: a write past the bound fails with EFBIG
// (the program's printer is then out of paper) instead of ending it, and
// the server starts no session whose copies could overfill the work folder.
TEST(ServerProcessTest, CopiesAreBoundedPerSessionAndInTheWorkFolder) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({"--max-copy-bytes", "8192", "--max-work-bytes", "16384"});
    ASSERT_NE(server.port, 0) << server.log();
    Page first(server.port);
    first.readUntil(" end");
    EXPECT_EQ(probeAnswer(first, "fill 8000"), "written");
    EXPECT_EQ(probeAnswer(first, "fill 1000"), "cut short");
    EXPECT_EQ(probeAnswer(first, "fill 1"), std::strerror(EFBIG));
    Page second(server.port);
    EXPECT_NE(second.readUntil(" end").find("probe"), std::string::npos);
    Page third(server.port);
    EXPECT_EQ(third.readUntil("\"full\""), "{\"type\":\"full\"}") << "no room for a third session's copies";
    EXPECT_NE(server.log().find("refused client 127.0.0.1: work folder"), std::string::npos) << server.log();
    first.reset();
    second.reset();
}

TEST(ServerProcessTest, AProgramThatCannotBeRunFailsItsSessionAlone) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    TempFolder bin;
    const std::string program = bin.path + "/quendar";
    fs::copy_file(QUENDAR_SESSION_PROBE, program);
    ServerProcess server({"--program", program});
    ASSERT_NE(server.port, 0) << server.log();
    // Gone after the server's start: the start fails in the child, whose
    // error reaches the server and whose process is reaped at once.
    fs::remove(program);
    Page failing(server.port);
    EXPECT_NE(failing.readUntil("\"ended\"").find("\"reason\":\"failed\""), std::string::npos) << failing.received;
    EXPECT_NE(server.log().find("cannot run " + program + ": No such file or directory"), std::string::npos)
        << server.log();
    EXPECT_TRUE(waitFor([&] { return childrenOf(server.pid) == 0; }));
    // Back again: the next session runs it, with its terminal and nothing else.
    fs::copy_file(QUENDAR_SESSION_PROBE, program);
    Page next(server.port);
    const std::string said = next.readUntil(" end");
    EXPECT_EQ(field(said, "fds"), "0,1,2") << said;
    EXPECT_EQ(field(said, "tty"), "yes") << said;
}

TEST(ServerProcessTest, ChurnOfSessionsLeavesTheServerAsItWas) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    TempFolder work;
    ASSERT_EQ(::chmod(work.path.c_str(), 01777), 0);  // as /tmp is: its user removes the server's folder
    ServerProcess server({"--work", work.path, "--max-sessions-per-client", "100000", "--max-starts-per-minute",
                          "1000000", "--max-connections-per-client", "1000", "--max-sessions", "1000"});
    ASSERT_NE(server.port, 0) << server.log();
    const std::size_t atRest = descriptorsOf(server.pid).size();
    fs::path own;
    for (const auto& entry : fs::directory_iterator(work.path)) own = entry.path();
    auto settled = [&] {
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(own)) ++entries;
        // Only the marker and the empty folder of the printer files stay.
        return descriptorsOf(server.pid).size() == atRest && childrenOf(server.pid) == 0 && entries == 2 &&
               fs::is_empty(own / "copies");
    };
    constexpr int cycles = 2000;
    int started = 0;
    for (int i = 0; i < cycles; ++i) {
        Page page(server.port);
        if (page.readUntil("\"session\"").find("\"session\"") != std::string::npos) ++started;
        page.reset();
    }
    EXPECT_EQ(started, cycles) << server.log();
    EXPECT_TRUE(waitFor(settled)) << descriptorsOf(server.pid).size() << " descriptors, " << atRest << " at rest; "
                                  << childrenOf(server.pid) << " children";
    Page later(server.port);
    EXPECT_EQ(field(later.readUntil(" end"), "fds"), "0,1,2");
    EXPECT_EQ(server.log().find("cannot"), std::string::npos) << server.log();
}

}  // namespace
}  // namespace quendar::web
