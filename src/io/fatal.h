// The program's one way of failing: every failing operation raises a
// FatalError, which unwinds to the run loop; there the report is written,
// every file is closed and the terminal is given back.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace quendar {

// Error codes the program's operations can raise, with the report's texts.
namespace errc {
constexpr int illegalFunctionCall = 5;
constexpr int outOfMemory = 7;
constexpr int typeMismatch = 13;
constexpr int outOfStringSpace = 14;
constexpr int deviceTimeout = 24;
constexpr int deviceFault = 25;
constexpr int outOfPaper = 27;
constexpr int fieldOverflow = 50;
constexpr int fileNotFound = 53;
constexpr int badFileMode = 54;
constexpr int fileAlreadyOpen = 55;
constexpr int inputPastEnd = 62;
constexpr int badRecordNumber = 63;
constexpr int tooManyFiles = 67;
constexpr int deviceUnavailable = 68;
constexpr int diskWriteProtect = 70;
constexpr int diskNotReady = 71;
constexpr int diskMediaError = 72;
}  // namespace errc

// Thrown by fatalError; carries the code and the line of the failing
// statement, and the data file it concerned when it concerned one, with the
// errno that says why when one does (EISDIR for a folder in the file's
// place, ENODATA for a text file with no line to read).
struct FatalError {
    int code = 0;
    int line = 0;
    std::string file{};
    int cause = 0;
};

// Thrown by the line entry when the user presses the interrupt key.
struct BreakRequested {};

// Thrown when the terminal is closed or the program is told to stop
// (SIGTERM, SIGHUP); carries the signal number.
struct TerminateRequested {
    int signal;
};

// The report's text for an error code; "Unprintable error" for unknown codes.
std::string_view errorMessage(int code);

// Ends the program with the fatal error report for `code`; `where` is the
// statement that failed (callers pass their own location through).
[[noreturn]] void fatalError(int code, std::source_location where = std::source_location::current());
// fatalError for an operation on the data file named `file` ("JSUM.BIN").
[[noreturn]] void fatalErrorOnFile(int code, std::string_view file,
                                   std::source_location where = std::source_location::current());
// The same with the errno that says why.
[[noreturn]] void fatalErrorOnFile(int code, std::string_view file, int cause,
                                   std::source_location where = std::source_location::current());

// The code for an errno met while reading a data file: "Disk not Ready" or
// "Disk Media Error".
int diskReadErrorCode(int err);
// Raises diskReadErrorCode(err).
[[noreturn]] void diskReadError(int err, std::source_location where = std::source_location::current());

}  // namespace quendar
