// The Printer: an 80-column output stream with a column counter, CR LF line
// ends and the automatic line end at column 80. Its characters go to a
// PrinterSink; each item is handed to the sink as soon as it is complete, so
// nothing printed is held back when a later statement fails.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/clock.h"
#include "io/file_descriptor.h"
#include "io/item_rules.h"

namespace quendar {

// Where printed characters go, one printed copy at a time. `write` returns
// only when every byte has been accepted; otherwise it raises the printer's
// fatal error (after the bytes that were accepted have been kept). The
// destination is opened at the first byte of a copy and let go at its end.
struct PrinterSink {
    virtual ~PrinterSink() = default;
    virtual void write(std::string_view bytes, Here where) = 0;
    // The end of one printed copy: the destination is closed, and a failure
    // found only now (a command that ended badly) raises the printer's error.
    virtual void endCopy(Here) {}
    // Lets go of an open copy without reporting anything: the program ends.
    virtual void close() {}
    // Called before the sink waits on its destination (a pipe that is full
    // or has no reader yet): the program shows its screen there, so that what
    // it wrote stays visible while the printer holds it up, and raises
    // TerminateRequested when it has been told to stop.
    std::function<void()> beforeWait;
    // The time the sink's limits and pauses are measured on: the program's
    // clock, given by start-up; without one, the machine's monotonic clock.
    Clock* clock = nullptr;
    // Why the destination failed, for the line after the fatal report; empty
    // while it has not.
    std::string failure;
};

struct Printer final : OutputStream {
    explicit Printer(PrinterSink& destination) : sink(destination) {}
    PrinterSink& sink;
    // Printable characters sent since the last line end, 0-80.
    int columnCounter = 0;
    // Characters of the item being written, not yet handed to the sink.
    std::string pending;

    int currentColumn() const override { return columnCounter + 1; }
    void putChar(std::uint8_t code, std::source_location where) override;
    void lineEnd(std::source_location where) override;
    void endItem(std::source_location where) override;
};

// Ends the printed copy that is being written: what it holds goes out, and
// the sink lets go of its destination.
void endCopy(Printer& printer, Here where = Here::current());

// The real sink for a file: appends to it (by default PRINTER.TXT in the
// current folder). Each copy opens the path afresh at its first character
// (made when missing, so a file moved away or deleted since the last copy is
// made anew). A device or a named pipe is then written as it is, each item
// at once, and closed at the copy's end.
//
// A regular file may be shared by sessions printing at once. Its copy is
// gathered in a private file beside it (on its file system, so that a full
// disk still fails at the same character), written item by item, and
// appended whole at the copy's end to the file then at the path, under the
// file's lock (flock), which is held for that append alone and waited for no
// longer than the time limit. A copy cut short by a fatal error or a stop
// request is appended as far as it got when the sink is closed. Where no
// private file can be made beside it (a folder that may not be written), the
// copy goes straight into the file, locked for the whole copy.
//
// Failures map to the printer's errors: cannot open -> "Device
// Unavailable", no space -> "Out of Paper", no progress within the time
// limit (a named pipe without a reader or that is not read, a lock that is
// not given up) -> "Device Timeout", any other error -> "Device Fault".
struct FilePrinterSink final : PrinterSink {
    FilePrinterSink(std::string file, int timeout) : path(std::move(file)), timeoutMs(timeout) {}
    ~FilePrinterSink() override;
    FilePrinterSink(const FilePrinterSink&) = delete;
    FilePrinterSink& operator=(const FilePrinterSink&) = delete;
    void write(std::string_view bytes, Here where) override;
    void endCopy(Here where) override;
    void close() override;

    std::string path;
    int timeoutMs;
    // The destination while it is written as it is (a device, a pipe, or a
    // file locked for the copy).
    FileDescriptor fd;
    // The private file a regular file's copy is gathered in.
    FileDescriptor gathering;
};

}  // namespace quendar
