// For the tests of the built quendar-web as a process: the server started
// with a probe program in place of quendar that tells what it was given, a
// page's WebSocket driven synchronously, and what they are read with.
#pragma once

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
#include "support/temp_dir.h"
#include "web_test_support.h"

namespace quendar::web::server_process {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

inline bool runningAsRoot() { return ::geteuid() == 0; }

inline uid_t uidOf(const char* name) {
    const passwd* entry = ::getpwnam(name);
    return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}

// A user of this system other than root and the one running the tests.
inline std::string anotherUser() {
    for (const char* name : {"nobody", "daemon", "bin", "sys"}) {
        const uid_t uid = uidOf(name);
        if (uid != static_cast<uid_t>(-1) && uid != 0 && uid != ::geteuid()) return name;
    }
    return {};
}

// The user the server's sessions run as in these tests.
inline uid_t sessionUser() { return runningAsRoot() ? uidOf("nobody") : ::geteuid(); }

// Waits for `done` without burning the processor, up to `limit`.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A folder of the test's own, reachable by the sessions' user, named by a
// string as the server's options take it.
struct TempFolder {
    quendar::testing::TempDir dir{fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec};
    std::string path = dir.path.string();
};

// The descriptors of process `pid`, as their link texts.
inline std::vector<std::string> descriptorsOf(pid_t pid) {
    std::vector<std::string> links;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code gone;
        links.push_back(fs::read_symlink(entry.path(), gone).string());
    }
    return links;
}

inline std::size_t childrenOf(pid_t pid) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string stat = fileText(entry.path().string() + "/stat");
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
        // The server reads its database before it listens: a copy of the
        // sample database, in a folder of the test's own.
        for (const auto& file : fs::directory_iterator(QUENDAR_TEST_DATABASE))
            fs::copy_file(file.path(), fs::path(database.path) / file.path().filename());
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

    std::string log() const { return fileText(logPath); }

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
inline std::string field(const std::string& text, const std::string& name) {
    const auto at = text.find(name + "=");
    if (at == std::string::npos) return "";
    const auto end = text.find(' ', at);
    return text.substr(at + name.size() + 1, end - at - name.size() - 1);
}

inline std::size_t inotifyInstances(pid_t pid) {
    std::size_t count = 0;
    for (const std::string& link : descriptorsOf(pid)) count += link == "anon_inode:inotify";
    return count;
}

}  // namespace quendar::web::server_process
