// The Printer: an 80-column output stream with a column counter, CR LF line
// ends and the automatic line end at column 80. Its characters go to a
// PrinterSink; each item is handed to the sink as soon as it is complete, so
// nothing printed is held back when a later statement fails.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "io/clock.h"
#include "io/item_rules.h"
#include "io/printer/printer_encoding.h"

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
    // How the characters are written: the code page's bytes unless the run
    // asks for UTF-8.
    PrinterEncoding encoding = PrinterEncoding::Cp437;

    int currentColumn() const override { return columnCounter + 1; }
    void putChar(std::uint8_t code, std::source_location where) override;
    void lineEnd(std::source_location where) override;
    void endItem(std::source_location where) override;
};

// Ends the printed copy that is being written: what it holds goes out, and
// the sink lets go of its destination.
void endCopy(Printer& printer, Here where = Here::current());

}  // namespace quendar
