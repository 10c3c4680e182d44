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

// A sink that keeps everything in memory (tests, and the program's checks).
struct MemoryPrinterSink final : PrinterSink {
    std::string bytes;
    // bytes.size() at each end of a copy.
    std::vector<std::size_t> copyEnds;
    void write(std::string_view b, Here) override { bytes.append(b); }
    void endCopy(Here) override { copyEnds.push_back(bytes.size()); }
};

// The real sink for a file: appends to it (by default PRINTER.TXT in the
// current folder). Each copy opens the path afresh at its first character,
// so a file moved away or deleted since the last copy is made anew, and
// closes it at its end. A regular file is locked (flock) for the whole copy,
// so that copies of sessions printing at once follow one another whole; a
// copy waits for another one's lock no longer than the time limit. Failures
// map to the printer's errors: cannot open -> "Device Unavailable", no space
// -> "Out of Paper", no progress within the time limit (a named pipe without
// a reader or that is not read, a lock that is not given up) ->
// "Device Timeout", any other error -> "Device Fault".
struct FilePrinterSink final : PrinterSink {
    FilePrinterSink(std::string file, int timeout) : path(std::move(file)), timeoutMs(timeout) {}
    ~FilePrinterSink() override;
    void write(std::string_view bytes, Here where) override;
    void endCopy(Here) override { close(); }
    void close() override;

    std::string path;
    int timeoutMs;
    FileDescriptor fd;  // open for the copy being printed
};

}  // namespace quendar
