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
void writeJson(std::ostream& out, const Json& document) { out << jsonAtDepth(document, 0) << "\n"; }

std::string jsonAtDepth(const Json& value, int depth) {
    const std::string text = value.dump(2, ' ', true, Json::error_handler_t::replace);
    const std::string indent = "\n" + std::string(static_cast<std::size_t>(2 * depth), ' ');
    std::string out;
    for (char c : text) {
        if (c == '\n') out += indent;
        else out += c;
    }
    return out;
}

}  // namespace quendar
