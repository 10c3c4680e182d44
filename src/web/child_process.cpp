// Pseudo-terminal children and their reaping.
#include "web/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quendar::web {

namespace {

// The usual cooked terminal of 80 x 25: the program sets its own modes.
void setUpTerminal(int terminal) {
    termios modes{};
    if (::tcgetattr(terminal, &modes) != 0)
        throw StartError(StartStep::Terminal, errno, "tcgetattr");
    modes.c_iflag = ICRNL | IXON | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    modes.c_cflag = CS8 | CREAD;
    ::cfsetispeed(&modes, B38400);
    ::cfsetospeed(&modes, B38400);
    if (::tcsetattr(terminal, TCSANOW, &modes) != 0)
        throw StartError(StartStep::Terminal, errno, "tcsetattr");
    winsize size{};
    size.ws_row = terminalRows;
    size.ws_col = terminalColumns;
    if (::ioctl(terminal, TIOCSWINSZ, &size) != 0)
        throw StartError(StartStep::Terminal, errno, "TIOCSWINSZ");
}

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        if (int e = ::posix_spawnattr_init(&attributes)) throw StartError(StartStep::Spawn, e, "posix_spawnattr_init");
        if (int e = ::posix_spawn_file_actions_init(&actions)) {
            ::posix_spawnattr_destroy(&attributes);
            throw StartError(StartStep::Spawn, e, "posix_spawn_file_actions_init");
        }
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void check(int error, const char* what) {
    if (error != 0) throw StartError(StartStep::Spawn, error, what);
}

}  // namespace

void keepInheritedDescriptorsFromChildren() {
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // A kernel without the flag: the same, one descriptor at a time.
    DIR* open = ::opendir("/proc/self/fd");
    if (open == nullptr) return;
    const int own = ::dirfd(open);
    while (const dirent* entry = ::readdir(open)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > STDERR_FILENO && fd != own) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    ::closedir(open);
}

PtyChild startInPty(const ChildSpec& child) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(child.program.c_str()));
    for (const auto& a : child.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : child.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master) throw StartError(StartStep::PseudoTerminal, errno, "posix_openpt");
    if (::grantpt(master.get()) != 0) throw StartError(StartStep::PseudoTerminal, errno, "grantpt");
    if (::unlockpt(master.get()) != 0) throw StartError(StartStep::PseudoTerminal, errno, "unlockpt");
    std::array<char, 64> name{};
    if (int e = ::ptsname_r(master.get(), name.data(), name.size()))
        throw StartError(StartStep::PseudoTerminal, e, "ptsname_r");
    // Held open until the program has its own: its modes and size are set
    // here, before the program can look at them.
    FileDescriptor terminal(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal) throw StartError(StartStep::Terminal, errno, std::string("open ") + name.data());
    setUpTerminal(terminal.get());

    SpawnSetup setup;
    // A session of its own (it leads its process group, so a hang-up
    // reaches all of it), the default disposition of every signal and an
    // empty mask: the server's handlers and mask are not the program's.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    check(::posix_spawnattr_setflags(&setup.attributes,
                                     POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
          "posix_spawnattr_setflags");
    check(::posix_spawnattr_setsigdefault(&setup.attributes, &all), "posix_spawnattr_setsigdefault");
    check(::posix_spawnattr_setsigmask(&setup.attributes, &none), "posix_spawnattr_setsigmask");
    // Opened after the new session is made and without O_NOCTTY, the
    // terminal becomes the program's controlling terminal.
    check(::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, name.data(), O_RDWR, 0),
          "posix_spawn_file_actions_addopen");
    check(::posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDOUT_FILENO),
          "posix_spawn_file_actions_adddup2");
    check(::posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDERR_FILENO),
          "posix_spawn_file_actions_adddup2");
    check(::posix_spawn_file_actions_addchdir_np(&setup.actions, child.folder.c_str()),
          "posix_spawn_file_actions_addchdir_np");
    pid_t pid = -1;
    // The spawn returns once the program runs or could not be run (a
    // missing file, a folder that cannot be entered): its error is ours.
    if (int e = ::posix_spawn(&pid, child.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                              envp.data()))
        throw StartError(StartStep::Spawn, e, "cannot run " + child.program);
    return {pid, std::move(master)};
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
