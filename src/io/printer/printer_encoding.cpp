// Printed characters in the code page or in UTF-8.
#include "io/printer/printer_encoding.h"

#include <cstdint>

#include "io/cp437.h"

namespace quendar {

namespace {

// Shifts only the byte values of A to Z, so the result does not depend on the locale and bytes
// from 128 up pass through.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

std::optional<PrinterEncoding> readPrinterEncoding(std::string_view text) {
    const std::string name = lowerCase(text);
    if (name == "cp437") return PrinterEncoding::Cp437;
    if (name == "utf-8" || name == "utf8") return PrinterEncoding::Utf8;
    return std::nullopt;
}

std::string encodePrinted(std::string_view codes, PrinterEncoding encoding) {
    // Cp437 codes are already the bytes to send, so they are copied unchanged, zero bytes
    // included.
    if (encoding == PrinterEncoding::Cp437) return std::string(codes);
    return cp437ToUtf8(codes);
}

}  // namespace quendar
