// The command sink: one run of /bin/sh -c COMMAND for each printed copy.
#include "io/printer/command_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>

#include "io/fatal.h"
#include "io/printer/printer_output.h"
#include "io/shown_text.h"

extern char** environ;

namespace quendar {

namespace {

constexpr const char* shellPath = "/bin/sh";
constexpr std::string_view defaultPath = "PATH=/usr/local/bin:/usr/bin:/bin";

// Variables the command may need and that say nothing of the session.
constexpr std::array<std::string_view, 9> keptNames = {
    "PATH", "HOME", "USER", "LOGNAME", "TZ", "TMPDIR", "PRINTER", "LPDEST", "CUPS_SERVER",
};
// Locale variables, kept only when they hold a plain locale name.
constexpr std::array<std::string_view, 4> localeNames = {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"};

bool hasNoControlBytes(std::string_view value) {
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

bool isPlainLocaleName(std::string_view value) {
    if (value.empty()) return false;
    for (const char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.' || c == '@' || c == '-';
        if (!plain) return false;
    }
    return true;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

std::vector<std::string> processEnvironmentEntries() {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
    return entries;
}

// The first line of what the command wrote on its standard error, shown safely.
std::string firstErrorLine(int errors) {
    if (errors < 0) return {};
    char buffer[512];
    const ssize_t n = ::pread(errors, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    std::string_view text(buffer, static_cast<std::size_t>(n));
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    return shownText(text);
}

// Runs in the child between fork and exec: only calls that are safe there.
[[noreturn]] void becomeCommand(int input, int discard, int errors, char* const* argv, char* const* envp) {
    ::setpgid(0, 0);
    ::dup2(input, 0);
    ::dup2(discard, 1);
    ::dup2(errors >= 0 ? errors : discard, 2);
    ::close_range(3, ~0U, 0);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(shellPath, argv, envp);
    _exit(127);
}

// The message and error code for how a run ended; code 0 when it succeeded.
struct RunOutcome {
    int code = 0;
    std::string failure;
};

RunOutcome outcomeOf(int status, const std::string& errorLine) {
    RunOutcome outcome;
    const std::string said = errorLine.empty() ? std::string() : ": " + errorLine;
    if (WIFEXITED(status)) {
        const int exitStatus = WEXITSTATUS(status);
        if (exitStatus == 0) return outcome;
        outcome.failure = "exit status " + std::to_string(exitStatus) + said;
        // The shell's own statuses for a command it cannot find or run.
        outcome.code = (exitStatus == 127 || exitStatus == 126) ? errc::deviceUnavailable : errc::deviceFault;
        return outcome;
    }
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.failure = "ended by signal " + std::to_string(sig) + said;
    outcome.code = errc::deviceFault;
    return outcome;
}

// How a wait for the end of a run goes on: as every wait on the printer
// (the screen shown, a stop request raised), or, while the program is ending,
// with nothing asked of it but to end in time.
enum class EndWait { Printing, Ending };

// Waits until the run has ended, no longer than `deadline`; its wait status,
// or nothing when it is still running.
std::optional<int> waitForEnd(CommandPrinterSink& s, PrinterDeadline deadline, EndWait how = EndWait::Printing) {
    if (s.endWatch) {
        for (;;) {
            pollfd p{s.endWatch.get(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) break;
            const int wait = millisLeft(s, deadline);
            if (wait == 0) return std::nullopt;
            if (how == EndWait::Printing) {
                waitOnDestination(s, s.endWatch.get(), POLLIN, wait);
            } else {
                // A signal only breaks the wait off; the deadline still holds.
                sigset_t current;
                pthread_sigmask(SIG_SETMASK, nullptr, &current);
                sinkClock(s).waitForDescriptor(s.endWatch.get(), POLLIN, deadline, current);
            }
        }
    } else if (how == EndWait::Ending) {
        // A kernel without pidfds: looked at in short steps, only while a
        // run that has lost its input is given its time to end.
        constexpr auto step = std::chrono::milliseconds(20);
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(s.child, &status, WNOHANG);
            if (done == s.child) return status;
            if (done < 0 && errno != EINTR) return 0;
            if (millisLeft(s, deadline) == 0) return std::nullopt;
            sinkClock(s).sleepUntil(std::min(deadline, sinkClock(s).now() + step));
        }
    }
    // With a pidfd that has turned readable, or without one (an old kernel),
    // waitpid waits for the end itself. A run that someone else has reaped
    // already (it cannot be waited for) counts as ended well.
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(s.child, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == s.child ? std::optional<int>(status) : std::optional<int>(0);
}

// Stops a run that will not end, and everything it started.
void killRun(CommandPrinterSink& s) {
    ::kill(-s.child, SIGKILL);
    ::kill(s.child, SIGKILL);
    int status = 0;
    while (::waitpid(s.child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Forgets the run: its descriptors are closed.
void releaseRun(CommandPrinterSink& s) {
    s.input.reset();
    s.endWatch.reset();
    s.errors.reset();
    s.child = -1;
}

[[noreturn]] void failRun(CommandPrinterSink& s, RunOutcome outcome, Here where) {
    s.failure = std::move(outcome.failure);
    releaseRun(s);
    fatalError(outcome.code, where);
}

// Kills the run and ends the program with "Device Timeout".
[[noreturn]] void timedOut(CommandPrinterSink& s, std::string what, Here where) {
    killRun(s);
    failRun(s, RunOutcome{errc::deviceTimeout, std::move(what)}, where);
}

// Starts the command for a new copy; ends the program when it cannot.
void startRun(CommandPrinterSink& s, Here where) {
    const std::vector<std::string> environment = commandEnvironment(processEnvironmentEntries());
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::string arg0 = "sh", arg1 = "-c";
    char* const argv[] = {arg0.data(), arg1.data(), s.command.data(), nullptr};

    const auto notStarted = [](int err) {
        return RunOutcome{errc::deviceUnavailable, "cannot be started: " + std::string(std::strerror(err))};
    };
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) failRun(s, notStarted(errno), where);
    FileDescriptor readEnd(pipeEnds[0]);
    s.input.reset(pipeEnds[1]);
    FileDescriptor discard(::open("/dev/null", O_RDWR | O_CLOEXEC));
    s.errors.reset(::memfd_create("quendar-printer-errors", MFD_CLOEXEC));
    const pid_t pid = discard ? ::fork() : -1;
    if (pid == 0) becomeCommand(readEnd.get(), discard.get(), s.errors.get(), argv, envp.data());
    const int forkError = errno;
    readEnd.reset();
    discard.reset();
    if (pid < 0) failRun(s, notStarted(forkError), where);
    s.child = pid;
    ::setpgid(pid, pid);
    ::fcntl(s.input.get(), F_SETFL, ::fcntl(s.input.get(), F_GETFL) | O_NONBLOCK);
    s.endWatch.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

}  // namespace

std::vector<std::string> commandEnvironment(const std::vector<std::string>& environment) {
    std::vector<std::string> kept;
    std::vector<std::string> names;
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = entry.substr(0, equals);
        const std::string_view value = std::string_view(entry).substr(equals + 1);
        bool keep = false;
        if (listed(keptNames, name)) keep = hasNoControlBytes(value);
        if (listed(localeNames, name)) keep = isPlainLocaleName(value);
        if (!keep) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || n == name;
        if (seen) continue;
        names.push_back(name);
        kept.push_back(entry);
    }
    bool hasPath = false;
    for (const std::string& n : names) hasPath = hasPath || n == "PATH";
    if (!hasPath) kept.emplace_back(defaultPath);
    return kept;
}

CommandPrinterSink::CommandPrinterSink(std::string commandLine, int timeout)
    : command(std::move(commandLine)), timeoutMs(timeout) {}

CommandPrinterSink::~CommandPrinterSink() { close(); }

void CommandPrinterSink::write(std::string_view bytes, Here where) {
    const PrinterDeadline deadline = printerDeadline(*this, timeoutMs);
    if (child < 0) startRun(*this, where);
    const int err = writeBefore(*this, input.get(), bytes, deadline);
    if (err == 0) return;
    if (err == ETIMEDOUT) timedOut(*this, "took nothing for " + std::to_string(timeoutMs) + " ms", where);
    if (err != EPIPE) {
        killRun(*this);
        failRun(*this, {errc::deviceFault, std::strerror(err)}, where);
    }
    // The command stopped reading: how it ended says why.
    input.reset();
    const std::optional<int> status = waitForEnd(*this, printerDeadline(*this, timeoutMs));
    if (!status) timedOut(*this, "stopped reading and did not end", where);
    RunOutcome outcome = outcomeOf(*status, firstErrorLine(errors.get()));
    if (outcome.code == 0) outcome = {errc::deviceFault, "ended before the end of the copy"};
    failRun(*this, std::move(outcome), where);
}

void CommandPrinterSink::endCopy(Here where) {
    if (child < 0) return;
    // The end of its input is the end of the copy; the job is done when the
    // command has ended.
    input.reset();
    const std::optional<int> status = waitForEnd(*this, printerDeadline(*this, timeoutMs));
    if (!status) timedOut(*this, "did not end within " + std::to_string(timeoutMs) + " ms after the copy", where);
    RunOutcome outcome = outcomeOf(*status, firstErrorLine(errors.get()));
    if (outcome.code != 0) failRun(*this, std::move(outcome), where);
    releaseRun(*this);
}

void CommandPrinterSink::close() {
    if (child < 0) return;
    // The program is ending (a stop request among other reasons): what was
    // printed so far is the copy. The run is given the end of its input and
    // the time limit to end; the wait asks nothing of the program, which may
    // have been told to stop already, and the run never outlives it.
    input.reset();
    const std::optional<int> status = waitForEnd(*this, printerDeadline(*this, timeoutMs), EndWait::Ending);
    if (!status) {
        killRun(*this);
        failure = "did not end within " + std::to_string(timeoutMs) + " ms after the copy";
    } else if (RunOutcome outcome = outcomeOf(*status, firstErrorLine(errors.get())); outcome.code != 0) {
        failure = std::move(outcome.failure);
    }
    releaseRun(*this);
}

}  // namespace quendar
