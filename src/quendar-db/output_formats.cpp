// CSV fields after RFC 4180 and JSON strings, both from code page 437 bytes.
#include "output_formats.h"

#include <cstdio>

#include "io/cp437.h"
#include "text_encoding.h"

namespace quendar::db {

// Quoted when it holds a comma, a quote, a line end or blanks at an end.
std::string csvField(std::string_view cp437) {
    const std::string text = visibleText(cp437);
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Quote, backslash and the usual controls by name; the rest of the controls
// and every code above 127 by its Unicode value.
std::string jsonString(std::string_view cp437) {
    std::string out = "\"";
    for (char ch : cp437) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            const char32_t code = c < 0x80 ? c : cp437ToUnicode(c);
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(code));
            out += buffer;
        } else out += ch;
    }
    out += '"';
    return out;
}

}  // namespace quendar::db
