// The built quendar-web as a process, with a probe program in place of
// quendar that tells what it was given: the descriptors a session's
// program inherits, the one watch for all printed copies, sessions that
// leave nothing behind under churn, the user sessions run as, the folders
// of earlier runs, the door's refusals, a request answered while the server
// stops, and the stop on a hang-up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/file_descriptor.h"
#include "session_user_reach.h"

namespace quendar::web {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

bool runningAsRoot() { return ::geteuid() == 0; }

uid_t uidOf(const char* name) {
    const passwd* entry = ::getpwnam(name);
    return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}

// A user of this system other than root and the one running the tests.
std::string anotherUser() {
    for (const char* name : {"nobody", "daemon", "bin", "sys"}) {
        const uid_t uid = uidOf(name);
        if (uid != static_cast<uid_t>(-1) && uid != 0 && uid != ::geteuid()) return name;
    }
    return {};
}

// The user the server's sessions run as in these tests.
uid_t sessionUser() { return runningAsRoot() ? uidOf("nobody") : ::geteuid(); }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for `done` without burning the processor, up to `limit`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A folder of the test's own, reachable by the sessions' user.
struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/quendar-web-test-XXXXXX";
        path = ::mkdtemp(pattern) ? pattern : "";
        ::chmod(path.c_str(), 0755);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The descriptors of process `pid`, as their link texts.
std::vector<std::string> descriptorsOf(pid_t pid) {
    std::vector<std::string> links;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code gone;
        links.push_back(fs::read_symlink(entry.path(), gone).string());
    }
    return links;
}

std::size_t childrenOf(pid_t pid) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string stat = readFile(entry.path().string() + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == pid) ++count;
    }
    return count;
}

// quendar-web started with `arguments`, its output in a folder of its own.
class ServerProcess {
public:
    // `fileLimit`: the descriptor limit it starts under (0: the test's own);
    // `hangUpIgnored`: started with SIGHUP ignored, as nohup starts it.
    explicit ServerProcess(std::vector<std::string> arguments, rlim_t fileLimit = 0, bool hangUpIgnored = false) {
        std::vector<std::string> all{QUENDAR_WEB_BINARY, "--listen", "127.0.0.1:0", "--database", database.path,
                                     // A page that goes ends its session at once.
                                     "--resume-grace", "0"};
        // The probe, unless the test names a program of its own.
        if (std::find(arguments.begin(), arguments.end(), "--program") == arguments.end())
            all.insert(all.end(), {"--program", sessionFiles.of(QUENDAR_SESSION_PROBE)});
        if (runningAsRoot()) all.insert(all.end(), {"--user", "nobody"});
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        FileDescriptor reading(out[0]);
        FileDescriptor writing(out[1]);
        logPath = logs.path + "/stderr";
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(writing.get(), STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            if (fileLimit > 0) {
                const rlimit limit{fileLimit, fileLimit};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            ::signal(SIGHUP, hangUpIgnored ? SIG_IGN : SIG_DFL);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        writing.reset();
        std::string line;
        char c;
        while (::read(reading.get(), &c, 1) == 1 && c != '\n') line += c;
        const auto at = line.rfind(':');
        if (line.find("listening on") != std::string::npos && at != std::string::npos)
            port = static_cast<unsigned short>(std::stoi(line.substr(at + 1)));
        output = std::move(reading);
    }
    ~ServerProcess() { stop(); }

    // SIGTERM, then its exit status.
    int stop() {
        if (pid <= 0) return status;
        ::kill(pid, SIGTERM);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        pid = -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status;
    }

    std::string log() const { return readFile(logPath); }

    ReachableCopies sessionFiles;  // the probe, where the sessions' user reaches it
    TempFolder database;
    TempFolder logs;
    std::string logPath;
    pid_t pid = -1;
    unsigned short port = 0;
    int status = -1;
    FileDescriptor output;
};

// A page's WebSocket, driven synchronously with a deadline on each wait.
class Page {
public:
    // `forwardedFor`: an X-Forwarded-For header, as a proxy in front adds it.
    explicit Page(unsigned short port, const std::string& host = "", const std::string& forwardedFor = "")
        : socket(io) {
        const std::string hostHeader = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
        boost::system::error_code ec;
        beast::get_lowest_layer(socket).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return;
        socket.set_option(websocket::stream_base::decorator([hostHeader, forwardedFor](websocket::request_type& r) {
            r.set(beast::http::field::origin, "http://" + hostHeader);
            if (!forwardedFor.empty()) r.set("X-Forwarded-For", forwardedFor);
        }));
        socket.handshake(hostHeader, "/session", ec);
        if (ec) return;
        socket.text(true);
        socket.write(asio::buffer(std::string("{\"type\":\"hello\"}")), ec);
        open = !ec;
    }

    // What came until `needle` was seen (or the socket closed, or 10 s passed).
    std::string readUntil(const std::string& needle) {
        while (open && received.find(needle) == std::string::npos) {
            beast::flat_buffer buffer;
            bool done = false;
            boost::system::error_code failed;
            socket.async_read(buffer, [&](boost::system::error_code ec, std::size_t) {
                failed = ec;
                done = true;
            });
            io.restart();
            io.run_for(10s);
            if (!done) {
                beast::get_lowest_layer(socket).close();
                io.restart();
                io.run();
                open = false;
                break;
            }
            if (failed) {
                open = false;
                break;
            }
            received += beast::buffers_to_string(buffer.data());
        }
        return received;
    }

    // Sends `keys` as typed.
    void type(const std::string& keys) {
        boost::system::error_code ignored;
        socket.text(false);
        socket.write(asio::buffer(keys), ignored);
    }

    // Ends the connection with a reset, as a tab killed outright does.
    void reset() {
        auto& raw = beast::get_lowest_layer(socket);
        const linger abort{1, 0};
        ::setsockopt(raw.native_handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        boost::system::error_code ignored;
        raw.close(ignored);
        open = false;
    }

    bool open = false;
    std::string received;

private:
    asio::io_context io;
    websocket::stream<tcp::socket> socket;
};

// The probe's report in a session's bytes: "fds=... uid=... tty=...".
std::string field(const std::string& text, const std::string& name) {
    const auto at = text.find(name + "=");
    if (at == std::string::npos) return "";
    const auto end = text.find(' ', at);
    return text.substr(at + name.size() + 1, end - at - name.size() - 1);
}

std::size_t inotifyInstances(pid_t pid) {
    std::size_t count = 0;
    for (const std::string& link : descriptorsOf(pid)) count += link == "anon_inode:inotify";
    return count;
}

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
        {"read " + theirCopy, "Permission denied"},
        {"write " + theirCopy, "Permission denied"},
        {"write " + theirTerminal, "Permission denied"},
        {"read " + theirTerminal, "Permission denied"},
        {"read " + theirFolder, "Permission denied"},
        {"read " + field(mineSaid, "printer"), "opened"},
        {"write " + field(mineSaid, "printer"), "opened"},
        {"write " + field(mineSaid, "terminal"), "opened"},
        {"read " + field(mineSaid, "cwd"), "opened"},
        {"read /etc/passwd", "opened"},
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
    EXPECT_NE(page.readUntil("\"dropped\"").find("{\"bytes\":4000,\"type\":\"dropped\"}"), std::string::npos)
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
    EXPECT_TRUE(waitFor(settled)) << descriptorsOf(server.pid).size() << " descriptors, " << atRest
                                  << " at rest; " << childrenOf(server.pid) << " children";
    Page later(server.port);
    EXPECT_EQ(field(later.readUntil(" end"), "fds"), "0,1,2");
    EXPECT_EQ(server.log().find("cannot"), std::string::npos) << server.log();
}

TEST(ServerProcessTest, SessionsRunAsTheUserNamed) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    if (!runningAsRoot()) GTEST_SKIP() << "switching users needs root";
    TempFolder work;
    ASSERT_EQ(::chmod(work.path.c_str(), 01777), 0);  // as /tmp is: its user removes the server's folder
    ServerProcess server({"--work", work.path});
    ASSERT_NE(server.port, 0) << server.log();
    const std::string status = readFile("/proc/" + std::to_string(server.pid) + "/status");
    const std::string nobody = std::to_string(uidOf("nobody"));
    EXPECT_NE(status.find("\nUid:\t" + nobody + "\t" + nobody + "\t" + nobody + "\t" + nobody), std::string::npos)
        << status;
    Page page(server.port);
    EXPECT_EQ(field(page.readUntil(" end"), "uid"), nobody);
    for (const auto& entry : fs::directory_iterator(work.path)) {
        struct stat info{};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, uidOf("nobody")) << entry.path();
    }
}

// Started as root, the server makes its folder in --work and hands it to its
// user, who removes it as the server stops: a --work that user may not
// write (or not even enter) is refused at start, and nothing is left there.
TEST(ServerProcessTest, AWorkFolderTheUserCannotWriteIsRefusedAtStart) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    if (!runningAsRoot()) GTEST_SKIP() << "switching users needs root";
    for (const mode_t mode : {0700, 0755, 0555}) {
        SCOPED_TRACE(mode);
        TempFolder work;
        ASSERT_EQ(::chmod(work.path.c_str(), mode), 0);
        ServerProcess server({"--work", work.path});
        EXPECT_EQ(server.port, 0);
        EXPECT_EQ(server.stop(), 2);
        EXPECT_NE(server.log().find("--work " + work.path + ": user nobody may not write there"), std::string::npos)
            << server.log();
        EXPECT_TRUE(fs::is_empty(work.path)) << "nothing of the server is left there";
    }
}

TEST(ServerProcessTest, RootWithoutAUserAndOtherUsersAreRefused) {
    TempFolder database;
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    std::vector<Case> cases{{{"--user", "no-such-user-here"}, "no such user"}, {{"--user", "root"}, "that is root"}};
    if (runningAsRoot())
        cases.push_back({{}, "--user NAME"});
    else if (const std::string other = anotherUser(); !other.empty())
        cases.push_back({{"--user", other}, "only root"});
    for (const Case& c : cases) {
        std::vector<std::string> all{QUENDAR_WEB_BINARY, "--listen", "127.0.0.1:0", "--database", database.path};
        all.insert(all.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int err[2];
        ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
        FileDescriptor reading(err[0]);
        FileDescriptor writing(err[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, writing.get(), STDERR_FILENO);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        writing.reset();
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(reading.get(), buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

TEST(ServerProcessTest, FoldersOfEarlierRunsGoAndNothingElse) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    TempFolder work;
    ASSERT_EQ(::chmod(work.path.c_str(), 01777), 0);  // as /tmp is: its user removes the server's folder
    TempFolder outside;
    const uid_t owner = sessionUser();
    std::ofstream(outside.path + "/keep") << "not the server's\n";
    auto folder = [&](const std::string& name, bool marked) {
        const std::string path = work.path + "/" + name;
        fs::create_directory(path);
        if (marked) std::ofstream(path + "/.quendar-web-run") << "quendar-web work folder\n";
        if (::chown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0) ADD_FAILURE() << path;
        if (marked) (void)!::chown((path + "/.quendar-web-run").c_str(), owner, static_cast<gid_t>(-1));
        return path;
    };
    // An earlier run killed outright: its sessions' files, and a link out.
    const std::string stale = folder("quendar-web-Ab3dE9", true);
    fs::create_directories(stale + "/session-1");
    std::ofstream(stale + "/session-1/notes") << "left\n";
    fs::create_symlink(outside.path, stale + "/session-1/out");
    const std::string unmarked = folder("quendar-web-unmark", false);
    const std::string foreign = folder("other-folder", true);
    // A run still going holds its marker's lock.
    const std::string live = folder("quendar-web-LiveXx", true);
    FileDescriptor held(::open((live + "/.quendar-web-run").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    // A link in place of a folder, to a marked folder elsewhere.
    const std::string target = folder("elsewhere", true);
    fs::rename(target, outside.path + "/elsewhere");
    fs::create_directory_symlink(outside.path + "/elsewhere", work.path + "/quendar-web-LinkXx");
    std::vector<std::string> kept{unmarked, foreign, live, work.path + "/quendar-web-LinkXx",
                                  outside.path + "/elsewhere/.quendar-web-run", outside.path + "/keep"};
    if (runningAsRoot()) {
        // Another user's folder, marked and unlocked.
        const std::string theirs = folder("quendar-web-Theirs", true);
        ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
        kept.push_back(theirs);
    }

    ServerProcess server({"--work", work.path});
    ASSERT_NE(server.port, 0) << server.log();
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale))) << server.log();
    for (const std::string& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_NE(server.log().find("removed 1 work folder left by an earlier run"), std::string::npos) << server.log();
}

// A plain HTTP request; the status line of the answer.
std::string statusOf(unsigned short port, const std::string& request) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket, asio::buffer(request));
    std::string answer;
    char buffer[1024];
    boost::system::error_code ec;
    while (answer.find("\r\n") == std::string::npos) {
        const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        answer.append(buffer, n);
    }
    return answer.substr(0, answer.find("\r\n"));
}

// Requests sent at once on one connection; everything that came back until
// the server closed it.
std::string answersOnOneConnection(unsigned short port, const std::string& requests) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket, asio::buffer(requests));
    std::string answers;
    char buffer[4096];
    boost::system::error_code ec;
    for (;;) {
        const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        answers.append(buffer, n);
    }
    return answers;
}

// Answers to HEAD carry the length a GET would get and no body, so that on a
// kept connection the next answer is read as an answer.
TEST(ServerProcessTest, HeadAnswersOnAKeptConnectionCarryNoBody) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({});
    ASSERT_NE(server.port, 0) << server.log();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    const std::string answers = answersOnOneConnection(server.port, "HEAD / HTTP/1.1\r\n" + host + "\r\n" +
                                                          "HEAD /healthz HTTP/1.1\r\n" + host + "\r\n" +
                                                          "HEAD /healthz HTTP/1.1\r\n" + host + "\r\n" +
                                                          "GET /healthz HTTP/1.1\r\n" + host +
                                                          "Connection: close\r\n\r\n");
    // Each answer's head, then the body its length announces where it was a GET.
    std::vector<std::string> heads;
    std::size_t at = 0;
    for (const bool head : {true, true, true, false}) {
        const auto end = answers.find("\r\n\r\n", at);
        ASSERT_NE(end, std::string::npos) << answers;
        heads.push_back(answers.substr(at, end + 4 - at));
        EXPECT_TRUE(heads.back().starts_with("HTTP/1.1 200 OK\r\n")) << answers;
        const auto length = heads.back().find("Content-Length: ");
        ASSERT_NE(length, std::string::npos) << heads.back();
        const std::size_t size = std::stoul(heads.back().substr(length + 16));
        EXPECT_GT(size, 0u) << heads.back();
        at = end + 4 + (head ? 0 : size);
    }
    EXPECT_EQ(answers.substr(at - 3), "ok\n") << answers;
    EXPECT_EQ(at, answers.size()) << answers;
}

// Behind a trusted proxy every connection comes from the proxy: each visitor
// it carries has its own share of connections, and one over its share is
// told so without the proxy being told the server is full.
TEST(ServerProcessTest, ConnectionsThroughATrustedProxyCountForTheirVisitors) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({"--trusted-proxy", "127.0.0.1", "--max-connections-per-client", "2"});
    ASSERT_NE(server.port, 0) << server.log();
    std::vector<std::unique_ptr<Page>> held;
    for (const char* visitor : {"198.51.100.1", "198.51.100.1", "198.51.100.2", "198.51.100.2", "198.51.100.3"}) {
        held.push_back(std::make_unique<Page>(server.port, "", visitor));
        EXPECT_NE(held.back()->readUntil("\"session\"").find("\"session\""), std::string::npos) << visitor;
    }
    EXPECT_FALSE(Page(server.port, "", "198.51.100.1").open) << "a visitor over its share";
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    EXPECT_EQ(statusOf(server.port, "GET /session HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.1\r\n" +
                                        "Origin: http://127.0.0.1:" + std::to_string(server.port) +
                                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"),
              "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(statusOf(server.port, "GET /healthz HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.1\r\n\r\n"),
              "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(statusOf(server.port, "GET /healthz HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.4\r\n\r\n"),
              "HTTP/1.1 200 OK");
    held.clear();
    EXPECT_TRUE(waitFor([&] {
        return statusOf(server.port, "GET /healthz HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.1\r\n\r\n") ==
               "HTTP/1.1 200 OK";
    })) << "its sessions gone, the visitor's places are free";
    EXPECT_NE(server.log().find("refused client 198.51.100.1: connections"), std::string::npos) << server.log();
}

// The metrics listener answers only its own address and the loopback names,
// and its connections are its own: a public flood does not keep the scraper
// out, nor a flood of it the public.
TEST(ServerProcessTest, TheMetricsListenerAnswersItsOwnHostWithCapsOfItsOwn) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({"--metrics-listen", "127.0.0.1:0", "--max-connections-per-client", "3"});
    ASSERT_NE(server.port, 0) << server.log();
    std::string line;
    char c;
    while (::read(server.output.get(), &c, 1) == 1 && c != '\n') line += c;
    ASSERT_NE(line.find("metrics on http://127.0.0.1:"), std::string::npos) << line;
    const auto metricsPort = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
    const std::string own = "127.0.0.1:" + std::to_string(metricsPort);
    const std::string get = "GET /metrics HTTP/1.1\r\nHost: ";
    EXPECT_EQ(statusOf(metricsPort, get + own + "\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(metricsPort, get + "localhost:" + std::to_string(metricsPort) + "\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(metricsPort, get + "rebound.example:" + std::to_string(metricsPort) + "\r\n\r\n"),
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(statusOf(metricsPort, get + "127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n"),
              "HTTP/1.1 403 Forbidden")
        << "the public listener's name is not the metrics listener's";
    // The public share of this client taken up by idle connections.
    asio::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 3; ++i) {
        idle.emplace_back(io);
        idle.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port));
    }
    EXPECT_TRUE(waitFor([&] {
        return statusOf(server.port, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").find("503") !=
               std::string::npos;
    })) << "the public share is taken";
    EXPECT_EQ(statusOf(metricsPort, get + own + "\r\n\r\n"), "HTTP/1.1 200 OK");
}

TEST(ServerProcessTest, TheDoorRefusesOtherHostsAndClientsOverTheirShare) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({"--max-sessions-per-client", "2", "--allowed-host", "quendar.example"});
    ASSERT_NE(server.port, 0) << server.log();
    const std::string port = std::to_string(server.port);
    EXPECT_EQ(statusOf(server.port, "GET / HTTP/1.1\r\nHost: rebound.example:" + port + "\r\n\r\n"),
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(statusOf(server.port, "GET /session HTTP/1.1\r\nHost: rebound.example:" + port +
                                        "\r\nOrigin: http://rebound.example:" + port +
                                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"),
              "HTTP/1.1 403 Forbidden");
    Page named(server.port, "quendar.example");
    EXPECT_NE(named.readUntil("\"session\"").find("\"session\""), std::string::npos) << "an allowed host";
    Page second(server.port);
    EXPECT_NE(second.readUntil("\"session\"").find("\"session\""), std::string::npos);
    Page third(server.port);
    EXPECT_EQ(third.readUntil("\"limited\""), "{\"type\":\"limited\"}");
    const std::string log = server.log();
    EXPECT_NE(log.find("refused client 127.0.0.1: host"), std::string::npos) << log;
    EXPECT_NE(log.find("refused client 127.0.0.1: limited"), std::string::npos) << log;
}

// A connection that sends `request` and is kept open; its answer's status
// line, or "" when none came within 10 s.
struct HeldRequest {
    FileDescriptor socket;
    std::string status;
    HeldRequest(unsigned short port, const std::string& request)
        : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const timeval wait{10, 0};
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return;
        if (::write(socket.get(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) return;
        std::string answer;
        char buffer[512];
        while (answer.find("\r\n") == std::string::npos) {
            const ssize_t n = ::read(socket.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        status = answer.substr(0, answer.find("\r\n"));
    }
};

TEST(ServerProcessTest, OutOfDescriptorsThePageHearsFullAndTheLogSaysWhich) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, which this test takes away";
#endif
    std::size_t atRest = 0;
    {
        ServerProcess probe({});
        ASSERT_NE(probe.port, 0) << probe.log();
        atRest = descriptorsOf(probe.pid).size();
    }
    // Room for the connection and a few sessions of two descriptors each.
    ServerProcess server({}, static_cast<rlim_t>(atRest + 7));
    ASSERT_NE(server.port, 0) << server.log();
    std::vector<std::unique_ptr<Page>> pages;
    bool full = false;
    for (int i = 0; i < 8 && !full; ++i) {
        pages.push_back(std::make_unique<Page>(server.port));
        const std::string said = pages.back()->readUntil(" end");
        full = said.find("{\"type\":\"full\"}") != std::string::npos;
        if (!full) {
            EXPECT_EQ(field(said, "fds"), "0,1,2") << said;
        }
    }
    EXPECT_TRUE(full) << server.log();
    EXPECT_NE(server.log().find("limit met: descriptors (RLIMIT_NOFILE)"), std::string::npos) << server.log();
    // A session holds two descriptors (its socket and its terminal); the
    // refused start holds none once refused. One that ends gives its room
    // to the next, which would not have had it otherwise.
    const std::size_t live = pages.size() - 1;
    ASSERT_GE(live, 1u);
    pages.front()->reset();
    ASSERT_TRUE(waitFor([&] { return descriptorsOf(server.pid).size() <= atRest + 2 * (live - 1); }))
        << descriptorsOf(server.pid).size() << " descriptors, " << atRest << " at rest";
    Page after(server.port);
    EXPECT_EQ(field(after.readUntil(" end"), "fds"), "0,1,2") << after.received;

    // Connections held open until not even one can be accepted: the next
    // is told to come back later at once, not left waiting unanswered.
    const std::string ask = "GET /no-such-page HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n";
    std::vector<std::unique_ptr<HeldRequest>> held;
    std::string last;
    for (int i = 0; i < 8 && last != "HTTP/1.1 503 Service Unavailable"; ++i) {
        held.push_back(std::make_unique<HeldRequest>(server.port, ask));
        last = held.back()->status;
        if (last != "HTTP/1.1 503 Service Unavailable") {
            EXPECT_EQ(last, "HTTP/1.1 404 Not Found");
        }
    }
    EXPECT_EQ(last, "HTTP/1.1 503 Service Unavailable");
}

TEST(ServerProcessTest, ARequestThatComesWhileTheServerStopsIsAnswered) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    // A program that outstays its hang-up for two seconds keeps the server
    // stopping, its listener closed, for that long.
    TempFolder bin;
    const std::string program = bin.path + "/lingering";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\ntrap '' HUP\necho ready\nwhile read line; do :; done\nsleep 2\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ServerProcess server({"--program", program});
    ASSERT_NE(server.port, 0) << server.log();
    Page page(server.port);
    ASSERT_NE(page.readUntil("ready").find("ready"), std::string::npos) << page.received << server.log();
    const std::string ask = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n";
    // A connection taken in before the stop, kept open.
    HeldRequest early(server.port, ask);
    ASSERT_EQ(early.status, "HTTP/1.1 200 OK");
    ASSERT_EQ(::kill(server.pid, SIGINT), 0);
    EXPECT_NE(page.readUntil("\"server\"").find("\"reason\":\"server\""), std::string::npos) << page.received;
    // Its next request, while the program is still there.
    const std::string again = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                              "\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::write(early.socket.get(), again.data(), again.size()), static_cast<ssize_t>(again.size()));
    std::string answers;
    char buffer[512];
    for (ssize_t n; (n = ::read(early.socket.get(), buffer, sizeof buffer)) > 0;) answers.append(buffer, n);
    EXPECT_NE(answers.find("HTTP/1.1 503 Service Unavailable"), std::string::npos) << answers;
    EXPECT_EQ(server.stop(), 0) << server.log();
    EXPECT_NE(server.log().find("quendar-web: stopped"), std::string::npos) << server.log();
}

TEST(ServerProcessTest, AHangUpStopsTheServerButNotUnderNohup) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "started with SIGHUP ignored" : "started as usual");
        TempFolder work;  // as /tmp is: the server, once its user, removes its own folder
        ASSERT_EQ(::chmod(work.path.c_str(), 01777), 0);
        ServerProcess server({"--work", work.path}, 0, ignored);
        ASSERT_NE(server.port, 0) << server.log();
        Page page(server.port);
        ASSERT_NE(page.readUntil("fds=").find("fds="), std::string::npos) << page.received << server.log();
        ASSERT_EQ(::kill(server.pid, SIGHUP), 0);
        if (!ignored) {
            // Its session ended with the word the page shows, its folders gone.
            EXPECT_NE(page.readUntil("\"server\"").find("\"reason\":\"server\""), std::string::npos) << page.received;
            int raw = 0;
            ASSERT_EQ(::waitpid(server.pid, &raw, 0), server.pid);
            server.pid = -1;
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << server.log();
            EXPECT_NE(server.log().find("quendar-web: stopped"), std::string::npos) << server.log();
            for (const auto& left : fs::recursive_directory_iterator(work.path))
                ADD_FAILURE() << "left behind: " << left.path();
            continue;
        }
        // The hang-up is not heard: the session goes on and another starts.
        Page next(server.port);
        EXPECT_NE(next.readUntil("fds=").find("fds="), std::string::npos) << next.received << server.log();
        EXPECT_TRUE(page.open);
        page.reset();
        next.reset();
        EXPECT_EQ(server.stop(), 0) << server.log();
    }
}

}  // namespace
}  // namespace quendar::web
