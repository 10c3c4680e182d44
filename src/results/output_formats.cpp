// CSV fields after RFC 4180 and JSON texts, both from code page 437 bytes.
#include "results/output_formats.h"

#include "results/text_encoding.h"

namespace quendar {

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

Json jsonText(std::string_view cp437) { return cp437ToUtf8(cp437); }

// ASCII only, so that no control character reaches a terminal raw.
void writeJson(std::ostream& out, const Json& document) {
    out << document.dump(2, ' ', true, Json::error_handler_t::replace) << "\n";
}

}  // namespace quendar
