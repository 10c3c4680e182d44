// The Printer: an 80-column output stream with a column counter, CR LF line
// ends and the automatic line end at column 80. Its characters go to a
// PrinterSink; each item is handed to the sink as soon as it is complete, so
// nothing printed is held back when a later statement fails.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "io/item_rules.h"

namespace quendar {

// Where printed characters go. `write` returns only when every byte has been
// accepted; otherwise it raises the printer's fatal error (after the bytes
// that were accepted have been kept).
struct PrinterSink {
    virtual ~PrinterSink() = default;
    virtual void write(std::string_view bytes, Here where) = 0;
    virtual void close() {}
    // Called before the sink waits on its destination (a pipe that is full
    // or has no reader yet): the program shows its screen there, so that what
    // it wrote stays visible while the printer holds it up, and raises
    // TerminateRequested when it has been told to stop.
    std::function<void()> beforeWait;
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

// A sink that keeps everything in memory (tests, and the program's checks).
struct MemoryPrinterSink final : PrinterSink {
    std::string bytes;
    void write(std::string_view b, Here) override { bytes.append(b); }
};

// The real sink: appends to a file (by default PRINTER.TXT in the current
// directory), opened at the first printed character. Failures map to the
// printer's errors: cannot open -> "Device Unavailable", no space ->
// "Out of Paper", no progress within the time limit -> "Device Timeout",
// any other write error -> "Device Fault".
struct FilePrinterSink final : PrinterSink {
    FilePrinterSink(std::string file, int timeout) : path(std::move(file)), timeoutMs(timeout) {}
    ~FilePrinterSink() override;
    void write(std::string_view bytes, Here where) override;
    void close() override;

    std::string path;
    int timeoutMs;
    int fd = -1;
};

}  // namespace quendar
