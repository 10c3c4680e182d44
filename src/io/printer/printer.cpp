// The printer stream and the end of a copy.
#include "io/printer/printer.h"

namespace quendar {

void Printer::putChar(std::uint8_t code, std::source_location where) {
    pending.push_back(static_cast<char>(code));
    if (code >= 32 && ++columnCounter == width) {
        // The automatic line end at column 80.
        pending += "\r\n";
        columnCounter = 0;
    }
    (void)where;
}

void Printer::lineEnd(std::source_location) {
    pending += "\r\n";
    columnCounter = 0;
}

void Printer::endItem(std::source_location where) {
    if (pending.empty()) return;
    const std::string out = encodePrinted(pending, encoding);
    pending.clear();
    sink.write(out, where);
}

void endCopy(Printer& printer, Here where) {
    printer.endItem(where);
    printer.sink.endCopy(where);
}

}  // namespace quendar
