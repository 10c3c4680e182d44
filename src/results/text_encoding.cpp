// UTF-8 decoding and encoding, and the code page 437 conversions over the
// program's table.
#include "results/text_encoding.h"

#include <cstdint>
#include <cstdio>

#include "io/cp437.h"
#include "io/shown_text.h"

namespace quendar {

namespace {

std::string escaped(unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
    return buffer;
}

// One character decoded from `text` at `at`; its length, or 0 for a byte
// that does not begin a well-formed UTF-8 sequence.
std::size_t decodeOne(std::string_view text, std::size_t at, char32_t& ch) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ch = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) length = 2, ch = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, ch = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, ch = lead & 0x07, least = 0x10000;
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        ch = (ch << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last character are not UTF-8.
    if (ch < least || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return 0;
    return length;
}

std::string characterName(char32_t ch) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
    return buffer;
}

}  // namespace

// Character by character, counting lines at line feeds.
Cp437Text utf8ToCp437(std::string_view utf8) {
    Cp437Text out;
    std::size_t at = 0;
    if (utf8.starts_with("\xEF\xBB\xBF")) at = 3;
    int line = 1, column = 1;
    const auto refuse = [&](std::string message) {
        if (!out.problem) out.problem = EncodingProblem{line, column, std::move(message)};
        out.bytes.push_back('?');
    };
    while (at < utf8.size()) {
        char32_t ch = 0;
        const std::size_t length = decodeOne(utf8, at, ch);
        if (length == 0) {
            refuse("byte " + escaped(static_cast<unsigned char>(utf8[at])) + " is not UTF-8 (source files are UTF-8)");
            ++at;
        } else {
            at += length;
            if (ch < 0x80) {
                out.bytes.push_back(static_cast<char>(ch));
            } else if (const auto code = cp437FromUnicode(ch); code && *code >= 0x80) {
                out.bytes.push_back(static_cast<char>(*code));
            } else {
                refuse("the character " + characterName(ch) +
                       " has no form in code page 437, the character set of the database");
            }
        }
        if (ch == U'\n' && length == 1) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return out;
}

// The table keeps bytes below 128 as they are, so the controls are still
// there to be escaped by the shown-text rule.
std::string visibleText(std::string_view bytes) { return shownText(cp437ToUtf8(bytes)); }

std::string visiblePath(std::string_view text) { return shownText(text); }

// Cut at 80 bytes, moved back to the start of a UTF-8 character that
// straddles the cut.
std::string quotedInput(std::string_view text) {
    if (text.size() <= maxQuotedBytes) return "\"" + std::string(text) + "\"";
    std::size_t cut = maxQuotedBytes;
    for (std::size_t back = 1; back <= 3 && cut >= back; ++back) {
        const auto lead = static_cast<unsigned char>(text[cut - back]);
        if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > back) cut -= back;
        break;
    }
    return "\"" + std::string(text.substr(0, cut)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace quendar
