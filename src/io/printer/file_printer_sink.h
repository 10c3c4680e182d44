// The printer sink for a file path: a regular file appended to, or a device
// or a named pipe written as it is, each printed item at once.
#pragma once

#include <string>
#include <string_view>

#include "io/file_descriptor.h"
#include "io/printer/printer.h"
#include "io/printer/waiting_copies.h"

namespace quendar {

// Each copy opens the path afresh at its first character (made when missing,
// so a file moved away or deleted since the last copy is made anew); what
// cannot be opened fails there.
//
// A device or a named pipe is written as it is and closed at the copy's end.
//
// A regular file may be shared by sessions printing at once; its lock
// (flock) says which copy is being written into it. A copy takes the lock at
// its first character and writes each item into the file at once, so that
// what it printed is in the file at every pause and stays there whatever
// ends the program. Only while another copy holds the lock is the copy
// gathered in a private file beside it (on its file system, so that a full
// disk still fails at the same character); every item tries the lock again,
// and once it is had the gathered part is appended and the copy goes on
// straight into the file. A copy that ends while the other still holds the
// lock waits for it apart (WaitingCopies) and the program goes on: copies
// printed into one file at once follow one another whole, and a copy at a
// pause holds nobody up. When the program ends (a fatal error, the
// interrupt key, a stop request) what was gathered is appended at once,
// never waiting for the lock. Where no private file can be made (a folder
// that may not be written), a contended copy waits for the lock at its
// first character, as long as the time limit allows.
//
// Failures map to the printer's errors: cannot open -> "Device
// Unavailable", no space -> "Out of Paper", no progress within the time
// limit (a named pipe without a reader or that is not read, a lock held
// past the limit where nothing can be gathered) -> "Device Timeout", any
// other error -> "Device Fault". A waiting copy's append that fails is
// reported at the next printed character.
struct FilePrinterSink final : PrinterSink {
    FilePrinterSink(std::string file, int timeout) : path(std::move(file)), timeoutMs(timeout), waiting(path) {}
    ~FilePrinterSink() override;
    FilePrinterSink(const FilePrinterSink&) = delete;
    FilePrinterSink& operator=(const FilePrinterSink&) = delete;
    void write(std::string_view bytes, Here where) override;
    void endCopy(Here where) override;
    void close() override;

    std::string path;
    int timeoutMs;
    // The destination while the copy is written straight in: a device, a
    // pipe, or the regular file whose lock the copy holds.
    FileDescriptor fd;
    // While another copy holds the regular file's lock: the file, opened at
    // the copy's first character, and the private file the copy is gathered
    // in meanwhile.
    FileDescriptor contended;
    FileDescriptor gathering;
    // Copies that ended while another copy held the file.
    WaitingCopies waiting;
};

}  // namespace quendar
