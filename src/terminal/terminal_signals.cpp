// Signal handlers and the wake pipe of the real terminal.
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "terminal/interrupt.h"

namespace quendar::terminal_signals {

namespace {

volatile std::sig_atomic_t resizeSeen = 0;
volatile std::sig_atomic_t stopSeen = 0;
volatile std::sig_atomic_t continueSeen = 0;
int wakePipe[2] = {-1, -1};

// The terminal modes found at start, and what an ending signal writes to
// give the screen back (leave the alternate screen, show the cursor, plain
// colours).
termios startModes{};
volatile std::sig_atomic_t haveStartModes = 0;
int startModesFd = -1;
char crashReset[256];
std::size_t crashResetLength = 0;

constexpr int flagSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
// Every other signal whose default action ends the process: the crashes,
// and those that only come from outside (or from a limit). The real-time
// signals, whose numbers are known only when the program runs, join them.
constexpr int fixedEndingSignals[] = {
    SIGSEGV,   SIGBUS,  SIGFPE,    SIGABRT, SIGILL,  SIGTRAP, SIGSYS,  SIGQUIT, SIGUSR1,
    SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The actions in place at start, by signal number.
struct sigaction previousActions[NSIG];
bool handlersInstalled = false;

// Calls `f` with each ending signal.
template <typename F>
void forEachEndingSignal(F f) {
    for (int sig : fixedEndingSignals) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// Makes the waiting poll return; safe in a signal handler.
void wake() {
    const int saved = errno;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
    }
    errno = saved;
}

// The handler of the flag signals: records what came and wakes the wait.
void onSignal(int sig) {
    switch (sig) {
        case SIGINT:
            // Only from outside: in raw mode a typed Ctrl-C is the key 3.
            setPendingBreak();
            break;
        case SIGTERM:
        case SIGHUP: setTerminateRequest(sig); break;
        case SIGWINCH: resizeSeen = 1; break;
        case SIGTSTP: stopSeen = 1; break;
        case SIGCONT: continueSeen = 1; break;
        default: break;
    }
    wake();
}

// Puts the terminal right, then hands the signal to the action that was in
// place before: the default (the process ends with the signal's status, or
// a core dump), or a sanitizer's report.
void onEndingSignal(int sig) {
    if (crashResetLength > 0) {
        [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, crashReset, crashResetLength);
    }
    if (haveStartModes) tcsetattr(startModesFd, TCSANOW, &startModes);
    sigaction(sig, &previousActions[sig], nullptr);
    raise(sig);
}

// Takes a flag and clears it.
bool take(volatile std::sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

}  // namespace

void rememberStart(int ttyFd) {
    if (tcgetattr(ttyFd, &startModes) == 0) {
        startModesFd = ttyFd;
        haveStartModes = 1;
    }
    // Curses puts in handlers of its own for some of the flag signals; those
    // found before it are the ones given back. The ending signals' actions
    // are taken as the handlers replace them (install).
    for (int sig : flagSignals) sigaction(sig, nullptr, &previousActions[sig]);
}

void putBackStartModes(int ttyFd) {
    if (haveStartModes) tcsetattr(ttyFd, TCSANOW, &startModes);
}

void addCrashReset(const char* s) {
    if (s == nullptr) return;
    const std::size_t n = std::strlen(s);
    if (crashResetLength + n > sizeof crashReset) return;
    std::memcpy(crashReset + crashResetLength, s, n);
    crashResetLength += n;
}

void openWakePipe() {
    // Both ends never block and stay out of a printer command's process.
    if (int ends[2]; wakePipe[0] < 0 && pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakePipe[0] = ends[0];
        wakePipe[1] = ends[1];
    }
}

void install() {
    for (int sig : flagSignals) {
        // A signal the program was started with ignored (nohup) stays ignored.
        const bool ignored = previousActions[sig].sa_handler == SIG_IGN;
        if (ignored && (sig == SIGINT || sig == SIGHUP || sig == SIGTERM)) continue;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // Restarted calls keep file reads elsewhere free of EINTR; poll and
        // nanosleep still return early, which is what wakes the waits.
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
    // Each ending signal's handler goes in with one call that also hands back
    // the action it replaces; an ignored one (SIGPIPE, for the printer) is
    // then put back. Meanwhile every signal waits, so that none that was
    // ignored reaches the handler, and one ignored again is dropped.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    forEachEndingSignal([](int sig) {
        struct sigaction sa {};
        sa.sa_handler = onEndingSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &sa, &previousActions[sig]);
        if (previousActions[sig].sa_handler == SIG_IGN) sigaction(sig, &previousActions[sig], nullptr);
    });
    sigprocmask(SIG_SETMASK, &before, nullptr);
    handlersInstalled = true;
}

void uninstall() {
    if (!handlersInstalled) return;
    for (int sig : flagSignals) sigaction(sig, &previousActions[sig], nullptr);
    forEachEndingSignal([](int sig) { sigaction(sig, &previousActions[sig], nullptr); });
    handlersInstalled = false;
}

void closeWakePipe() {
    for (int& fd : wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int wakeDescriptor() { return wakePipe[0]; }

void drainWakePipe() {
    char buffer[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool takeResize() { return take(resizeSeen); }
bool takeStop() { return take(stopSeen); }
bool takeContinue() { return take(continueSeen); }
void noteResize() { resizeSeen = 1; }

}  // namespace quendar::terminal_signals
