// Pseudo-terminal children and their reaping.
#include "web/process/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace quendar::web {

namespace {

// The usual cooked terminal of 80 x 25: the program sets its own modes.
void setUpTerminal(int terminal) {
    termios modes{};
    if (::tcgetattr(terminal, &modes) != 0) throw StartError(StartStep::Terminal, errno, "tcgetattr");
    modes.c_iflag = ICRNL | IXON | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    modes.c_cflag = CS8 | CREAD;
    ::cfsetispeed(&modes, B38400);
    ::cfsetospeed(&modes, B38400);
    if (::tcsetattr(terminal, TCSANOW, &modes) != 0) throw StartError(StartStep::Terminal, errno, "tcsetattr");
    winsize size{};
    size.ws_row = terminalRows;
    size.ws_col = terminalColumns;
    if (::ioctl(terminal, TIOCSWINSZ, &size) != 0) throw StartError(StartStep::Terminal, errno, "TIOCSWINSZ");
}

// What the starting child is given. It runs in the server's memory, on a
// stack of its own, until it has exec'd the program or given up: it makes
// system calls and nothing else, and tells a failure through `step` and
// `error`, which the server reads once the child has gone on or ended.
struct Launch {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* terminal;  // the pseudo-terminal's name
    const char* folder;
    int ruleSet;             // the Landlock rule set to enter, or -1
    const rlimit* fileSize;  // the program's RLIMIT_FSIZE, or null
    StartStep step = StartStep::Spawn;
    int error = 0;
};

// The kernel's own sigaction, laid out alike on amd64, i386, arm64, armhf,
// riscv64, ppc64el and s390x.
#if defined(__mips__) || defined(__alpha__) || defined(__sparc__) || defined(__ia64__)
#error "the kernel's sigaction is laid out otherwise on this architecture"
#endif
struct KernelSignalAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

constexpr int highestSignal = 64;

[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void giveUp(Launch& launch, StartStep step) {
    launch.step = step;
    launch.error = errno;
    ::syscall(SYS_exit, 127);
    __builtin_unreachable();
}

// The child. It shares the server's descriptor table when it begins, so
// its first step is a table of its own that holds only the server's
// standard three, taken in one system call whatever the number of
// descriptors the server has open: no copy of them all, no closing of them
// at exec. Then it leads a session of its own (its process group gets the
// hang-up), takes the terminal as its controlling one and as its standard
// three, enters its folder, puts every signal back to its default with an
// empty mask (the server's handlers, ignored signals and mask are not the
// program's) and becomes the program.
__attribute__((no_sanitize("address", "undefined"))) int runChild(void* argument) {
    Launch& launch = *static_cast<Launch*>(argument);
    // Confined first, while the rule set is still in the shared table.
    if (launch.ruleSet >= 0 && (::syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                                ::syscall(SYS_landlock_restrict_self, launch.ruleSet, 0) != 0))
        giveUp(launch, StartStep::Confine);
    // On a kernel without CLOSE_RANGE_UNSHARE, a whole copy of the table,
    // whose close-on-exec descriptors go at exec.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_UNSHARE) != 0 &&
        ::syscall(SYS_unshare, CLONE_FILES) != 0)
        giveUp(launch, StartStep::Spawn);
    if (::syscall(SYS_setsid) < 0) giveUp(launch, StartStep::Spawn);
    const long terminal = ::syscall(SYS_openat, AT_FDCWD, launch.terminal, O_RDWR);
    if (terminal < 0) giveUp(launch, StartStep::Terminal);
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard)
        if (terminal != standard && ::syscall(SYS_dup3, terminal, standard, 0) < 0) giveUp(launch, StartStep::Terminal);
    if (terminal > STDERR_FILENO) ::syscall(SYS_close, terminal);
    if (::syscall(SYS_chdir, launch.folder) != 0) giveUp(launch, StartStep::Folder);
    if (launch.fileSize != nullptr && ::syscall(SYS_prlimit64, 0, RLIMIT_FSIZE, launch.fileSize, nullptr) != 0)
        giveUp(launch, StartStep::Spawn);
    const KernelSignalAction byDefault{};
    for (int signal = 1; signal <= highestSignal; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            ::syscall(SYS_rt_sigaction, signal, &byDefault, nullptr, sizeof byDefault.mask);
    // At its file size bound a write fails with EFBIG, which the program
    // reports, rather than ending it.
    const KernelSignalAction ignored{SIG_IGN, 0, nullptr, 0};
    if (launch.fileSize != nullptr) ::syscall(SYS_rt_sigaction, SIGXFSZ, &ignored, nullptr, sizeof ignored.mask);
    const std::uint64_t none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    ::syscall(SYS_execve, launch.program, launch.argv, launch.envp);
    giveUp(launch, StartStep::Spawn);
}

// The child's stack, given back once it has gone on.
class ChildStack {
public:
    static constexpr std::size_t size = 64 * 1024;
    ChildStack() : base(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {
        if (base == MAP_FAILED) throw StartError(StartStep::Spawn, errno, "mmap");
    }
    ~ChildStack() { ::munmap(base, size); }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;
    void* top() const { return static_cast<char*>(base) + size; }

private:
    void* base;
};

// Every signal blocked while the child shares the server's memory: no
// handler of the server may run in it.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before;
};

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

    FileDescriptor rules;
    if (!child.reach.empty()) {
        std::vector<PathReach> reach = child.reach;
        reach.push_back({name.data(), Reach::Write});
        try {
            rules = makeRuleSet(reach);
        } catch (const std::system_error& e) {
            throw StartError(StartStep::Confine, e.code().value(), e.what());
        }
    }
    // Soft and hard alike, so that the program cannot raise it; never above
    // the server's own hard limit.
    rlimit fileSize{};
    if (child.maxFileBytes != 0) {
        if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0) throw StartError(StartStep::Spawn, errno, "getrlimit");
        const rlim_t bound = std::min<rlim_t>(fileSize.rlim_max, child.maxFileBytes);
        fileSize = {bound, bound};
    }
    Launch launch{child.program.c_str(),
                  argv.data(),
                  envp.data(),
                  name.data(),
                  child.folder.c_str(),
                  rules ? rules.get() : -1,
                  child.maxFileBytes != 0 ? &fileSize : nullptr};
    ChildStack stack;
    pid_t pid = -1;
    {
        SignalsHeld held;
        // Like vfork: the server waits until the child has exec'd the
        // program or given up.
        pid = ::clone(runChild, stack.top(), CLONE_VM | CLONE_VFORK | CLONE_FILES | SIGCHLD, &launch);
    }
    if (pid < 0) throw StartError(StartStep::Spawn, errno, "clone");
    if (launch.error != 0) {
        ::waitpid(pid, nullptr, 0);
        // A missing program or a folder that cannot be entered: its error is ours.
        const std::string what = launch.step == StartStep::Folder     ? "cannot enter " + child.folder
                                 : launch.step == StartStep::Terminal ? std::string("open ") + name.data()
                                 : launch.step == StartStep::Confine  ? "cannot confine " + child.program
                                                                      : "cannot run " + child.program;
        throw StartError(launch.step, launch.error, what);
    }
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
        if (done == it->first || (done < 0 && errno == ECHILD)) it = children.erase(it);
        else ++it;
    }
    if (children.empty() && onIdle) onIdle();
}

void Reaper::close() {
    boost::system::error_code ignored;
    childSignal.cancel(ignored);
}

}  // namespace quendar::web
