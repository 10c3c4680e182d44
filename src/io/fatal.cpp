// Error message table and the raising helpers.
#include "io/fatal.h"

#include <cerrno>

namespace quendar {

// Maps error codes to the report's texts and throws the FatalError that carries a failure up the
// stack. The raising helpers store the line held in `where`, so a wrapper has to pass its own
// caller's location on or the report names the wrapper's line. An errno from a read is first
// reduced by diskReadErrorCode to one of two codes.
std::string_view errorMessage(int code) {
    switch (code) {
        case errc::illegalFunctionCall: return "Illegal function call";
        case errc::outOfMemory: return "Out of memory";
        case errc::typeMismatch: return "Type mismatch";
        case errc::outOfStringSpace: return "Out of string space";
        case errc::deviceTimeout: return "Device Timeout";
        case errc::deviceFault: return "Device Fault";
        case errc::outOfPaper: return "Out of Paper";
        case errc::fieldOverflow: return "FIELD overflow";
        case errc::fileNotFound: return "File not found";
        case errc::badFileMode: return "Bad file mode";
        case errc::fileAlreadyOpen: return "File already open";
        case errc::inputPastEnd: return "Input past end";
        case errc::badRecordNumber: return "Bad record number";
        case errc::tooManyFiles: return "Too many files";
        case errc::deviceUnavailable: return "Device Unavailable";
        case errc::diskWriteProtect: return "Disk Write Protect";
        case errc::diskNotReady: return "Disk not Ready";
        case errc::diskMediaError: return "Disk Media Error";
        default: return "Unprintable error";
    }
}

void fatalError(int code, std::source_location where) { throw FatalError{code, static_cast<int>(where.line())}; }

void fatalErrorOnFile(int code, std::string_view file, std::source_location where) {
    // The name is copied because the view may refer to storage that goes away during unwinding;
    // cause stays 0.
    throw FatalError{code, static_cast<int>(where.line()), std::string(file)};
}

void fatalErrorOnFile(int code, std::string_view file, int cause, std::source_location where) {
    throw FatalError{code, static_cast<int>(where.line()), std::string(file), cause};
}

int diskReadErrorCode(int err) {
    // A drive or medium that is not there is "not ready"; anything else that
    // goes wrong while reading is a media error.
    switch (err) {
        case ENXIO:
        case ENODEV:
#ifdef ENOMEDIUM
        // POSIX does not define this errno, hence the guard.
        case ENOMEDIUM:
#endif
        case EAGAIN:
        case ETIMEDOUT: return errc::diskNotReady;
        // Open failures that files.cpp does not list end here too: EACCES on opening for reading
        // gives 72.
        default: return errc::diskMediaError;
    }
}

// Only the code and line survive here; readAt uses this when it has no file name to report.
void diskReadError(int err, std::source_location where) { fatalError(diskReadErrorCode(err), where); }

}  // namespace quendar
