// Reading the printer destination setting and making its sink.
#include "io/printer/printer_destination.h"

#include "io/printer/command_printer.h"
#include "io/printer/file_printer_sink.h"

namespace quendar {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's characters, so it must not outlive them; text of blanks
// alone comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

DestinationReading readPrinterDestination(std::string_view text) {
    DestinationReading reading;
    // A file's path later reaches open through c_str(), which would stop at the zero byte and name
    // a shorter path.
    if (text.find('\0') != std::string_view::npos) {
        reading.problem = "the printer destination holds a zero byte";
        return reading;
    }
    // Only a '|' in the very first place selects a command: " |lp" is read as a file path.
    if (!text.empty() && text.front() == '|') {
        const std::string_view command = trimmed(text.substr(1));
        if (command.empty()) {
            reading.problem = "the printer destination '|' names no command";
            return reading;
        }
        reading.destination = PrinterDestination{PrinterDestination::Kind::Command, std::string(command)};
        return reading;
    }
    if (text.empty()) {
        reading.problem = "the printer destination is empty";
        return reading;
    }
    // Unlike a command, a path keeps its blanks, since they may belong to a file name.
    reading.destination = PrinterDestination{PrinterDestination::Kind::File, std::string(text)};
    return reading;
}

// Gives text that reads back as the same destination: "| lp -s " is held as "lp -s" and shown as
// "|lp -s".
std::string destinationText(const PrinterDestination& destination) {
    if (destination.kind == PrinterDestination::Kind::Command) return "|" + destination.target;
    return destination.target;
}

std::unique_ptr<PrinterSink> makePrinterSink(const PrinterDestination& destination, int timeoutMs) {
    if (destination.kind == PrinterDestination::Kind::Command)
        return std::make_unique<CommandPrinterSink>(destination.target, timeoutMs);
    // Nothing is opened yet: a path that cannot be opened fails at the first printed character.
    return std::make_unique<FilePrinterSink>(destination.target, timeoutMs);
}

}  // namespace quendar
