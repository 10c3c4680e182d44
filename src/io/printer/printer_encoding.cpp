// Printed characters in the code page or in UTF-8.
#include "io/printer/printer_encoding.h"

#include <cstdint>

#include "io/cp437.h"

namespace quendar {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Appends the UTF-8 form of `ch` (below 0x10000: the code page's glyphs).
void appendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

}  // namespace

std::optional<PrinterEncoding> readPrinterEncoding(std::string_view text) {
    const std::string name = lowerCase(text);
    if (name == "cp437") return PrinterEncoding::Cp437;
    if (name == "utf-8" || name == "utf8") return PrinterEncoding::Utf8;
    return std::nullopt;
}

std::string encodePrinted(std::string_view codes, PrinterEncoding encoding) {
    if (encoding == PrinterEncoding::Cp437) return std::string(codes);
    std::string out;
    out.reserve(codes.size());
    for (const char c : codes) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code < 128) {
            out += c;
        } else {
            appendUtf8(out, cp437ToUnicode(code));
        }
    }
    return out;
}

}  // namespace quendar
