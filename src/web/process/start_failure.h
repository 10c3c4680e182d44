// The machine's limits a session start can meet, told apart by the step
// that failed and its error, so that the page hears that the service is
// full and the log names the limit itself, never a misleading cause.
#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace quendar::web {

// The steps of a connection's and a session's start that can fail.
enum class StartStep {
    Accept,          // taking the connection
    Folder,          // the session's folder
    PseudoTerminal,  // opening, granting or unlocking a pseudo-terminal
    Terminal,        // opening and setting up its terminal side
    Spawn,           // starting the program
    Confine,         // holding the program to its own files
};

// A failed step of a session's start, with the system's error.
class StartError : public std::system_error {
public:
    StartError(StartStep failed, int error, const std::string& what)
        : std::system_error(error, std::generic_category(), what), step(failed) {}
    StartStep step;
};

enum class Limit {
    None,             // not a limit: a fault of this start alone (a missing program, a full disk)
    PseudoTerminals,  // kernel.pty.max
    Descriptors,      // this process's RLIMIT_NOFILE
    SystemFiles,      // the system's fs.file-max
    Processes,        // RLIMIT_NPROC, the unit's TasksMax, kernel.threads-max
    Memory,
};

// Which limit, if any, a step failing with `error` (an errno value) met.
Limit limitMet(StartStep step, int error);

// What the log says after "limit met: " for `limit` (which is not None).
const char* limitName(Limit limit);

// What a failed start says: the page's message and the log's line.
struct StartFailure {
    Limit limit = Limit::None;
    std::string pageMessage;  // {"type":"full"} at a limit, else the "failed" end
    std::string logLine;      // "limit met: ..." at a limit, else the cause
};

// Describes the exception a start threw (StartError, std::bad_alloc or any other).
StartFailure describeStartFailure(std::exception_ptr thrown);

// Raises this process's soft limit of open descriptors to its hard limit;
// returns the soft limit in force afterwards.
unsigned long long raiseDescriptorLimit();

}  // namespace quendar::web
