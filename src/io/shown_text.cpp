// Outside text made safe for a terminal.
#include "io/shown_text.h"

namespace quendar {

std::string shownText(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // As a signed char, a byte from 128 up would be negative and pass the test for control
        // codes.
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) {
            shown += "\\x";
            // High four bits first: byte 27 gives \x1b.
            shown += hex[code >> 4];
            shown += hex[code & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace quendar
