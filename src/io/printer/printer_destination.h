// Where printed copies go, as the run-time setting names it: a file (a
// regular file appended to, or a device or named pipe written as it is), or
// "|COMMAND", a command run afresh for each copy with the copy as its input.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/printer/printer.h"

namespace quendar {

struct PrinterDestination {
    enum class Kind { File, Command };
    Kind kind = Kind::File;
    // The file's path, or the command line given to /bin/sh -c.
    std::string target;
};

// Reads a destination setting. A text that begins with "|" is a command; the
// rest is a file path. Gives the reason when the text names neither (an
// empty path, "|" with no command).
struct DestinationReading {
    std::optional<PrinterDestination> destination;
    std::string problem;
};
DestinationReading readPrinterDestination(std::string_view text);

// The destination as the setting spells it, for messages.
std::string destinationText(const PrinterDestination& destination);

// The sink that prints to `destination`; nothing is opened or started
// before the first printed character.
std::unique_ptr<PrinterSink> makePrinterSink(const PrinterDestination& destination, int timeoutMs);

}  // namespace quendar
