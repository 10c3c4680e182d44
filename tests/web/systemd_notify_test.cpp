// The server tells systemd that it is ready once it listens and that it is
// stopping when a drain begins, through the notify socket systemd names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/file_descriptor.h"
#include "session_user_reach.h"

namespace quendar::web {
namespace {

// The next datagram on `socket`, or "" after 10 s.
std::string nextNotice(int socket) {
    // A timeout and a failed poll both give "", so a server that stays silent fails the comparison
    // in the test and does not hang it.
    pollfd ready{socket, POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1) return "";
    char text[256];
    // A datagram socket hands over one message per call, so two notices sent in quick succession
    // are not joined.
    const ssize_t n = ::recv(socket, text, sizeof text, 0);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
}

TEST(SystemNoticeTest, ReadyOnceListeningAndStoppingWhenTheDrainBegins) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    // This lives until the test returns, after waitpid, so the copies outlast the server that uses
    // them.
    const ReachableCopies sessionFiles;
    char folderName[] = "/tmp/quendar-notify-XXXXXX";
    ASSERT_NE(::mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    // The server may have become another user by the time it is ready.
    ::chmod(folder.c_str(), 0755);
    const std::string path = folder + "/notify";
    // Close-on-exec keeps the receiving end out of the server, which gets only the path.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding before the fork means that the socket is there however early the server reports.
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::chmod(path.c_str(), 0777);

    std::vector<std::string> args{QUENDAR_WEB_BINARY,
                                  "--listen",
                                  "127.0.0.1:0",
                                  "--database",
                                  sessionFiles.of(QUENDAR_TEST_DATABASE),
                                  "--program",
                                  sessionFiles.of(QUENDAR_SESSION_PROBE)};
    // Started as root without a user to switch to, the gateway would refuse to run.
    if (::geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    // These pointers lead into the strings of args, so args must not change from here on: an
    // insertion could move them.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // SIGTERM is sent only after this wait, when the server is up. As an EXPECT it lets the test
    // go on after a miss, so the child is still stopped and reaped.
    EXPECT_EQ(nextNotice(socket.get()), "READY=1");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(nextNotice(socket.get()), "STOPPING=1");
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A server killed outright by SIGTERM would fail here, as WIFEXITED holds only for a normal
    // exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quendar::web
