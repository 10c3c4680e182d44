// Pseudo-terminal children and their reaping.
#include "web/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quendar::web {

namespace {

[[noreturn]] void failInChild(const char* what) {
    // Only async-signal-safe calls here: the message goes to the terminal,
    // where the page shows it.
    const char* reason = std::strerror(errno);
    const char prefix[] = "\r\nquendar-web: cannot start ";
    (void)!::write(STDOUT_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDOUT_FILENO, what, std::strlen(what));
    (void)!::write(STDOUT_FILENO, ": ", 2);
    (void)!::write(STDOUT_FILENO, reason, std::strlen(reason));
    (void)!::write(STDOUT_FILENO, "\r\n", 2);
    ::_exit(127);
}

}  // namespace

PtyChild startInPty(const ChildSpec& child) {
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(child.program.c_str()));
    for (const auto& a : child.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : child.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = terminalRows;
    size.ws_col = terminalColumns;
    termios modes{};
    ::cfmakeraw(&modes);
    // The program sets its own modes; start from the usual cooked terminal.
    modes.c_iflag = ICRNL | IXON | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    modes.c_cflag = CS8 | CREAD;
    ::cfsetispeed(&modes, B38400);
    ::cfsetospeed(&modes, B38400);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &modes, &size);
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "forkpty");
    if (pid == 0) {
        // The server's handlers and mask are not the program's.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        ::closefrom(STDERR_FILENO + 1);
        if (::chdir(child.folder.c_str()) != 0) failInChild(child.folder.c_str());
        ::execve(child.program.c_str(), argv.data(), envp.data());
        failInChild(child.program.c_str());
    }
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) < 0 ||
        ::fcntl(master, F_SETFD, FD_CLOEXEC) < 0) {
        const int error = errno;
        ::close(master);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::system_error(error, std::generic_category(), "pseudo-terminal set-up");
    }
    return {pid, master};
}

Reaper::Reaper(boost::asio::io_context& context, std::chrono::milliseconds graceTime)
    : io(context), childSignal(context, SIGCHLD), grace(graceTime) {
    listen();
}

void Reaper::listen() {
    childSignal.async_wait([this](const boost::system::error_code& ec, int) {
        if (ec) return;
        reapExited();
        listen();
    });
}

void Reaper::hangUp(pid_t pid) {
    // The child leads its own process group: the hang-up reaches all of it.
    ::kill(-pid, SIGHUP);
    auto timer = std::make_unique<boost::asio::steady_timer>(io, grace);
    timer->async_wait([this, pid](const boost::system::error_code& ec) {
        if (ec) return;
        // Still there after the grace time: it does not get a choice.
        ::kill(-pid, SIGKILL);
    });
    children.emplace(pid, std::move(timer));
    // It may have gone already, before SIGCHLD was looked at.
    reapExited();
}

void Reaper::reapExited() {
    for (auto it = children.begin(); it != children.end();) {
        const pid_t done = ::waitpid(it->first, nullptr, WNOHANG);
        if (done == it->first || (done < 0 && errno == ECHILD))
            it = children.erase(it);
        else
            ++it;
    }
    if (children.empty() && onIdle) onIdle();
}

void Reaper::close() {
    boost::system::error_code ignored;
    childSignal.cancel(ignored);
}

}  // namespace quendar::web
