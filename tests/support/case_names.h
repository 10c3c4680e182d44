// Readable names for parameterised test cases whose parameter is typed text:
// letters and digits stay, a blank reads "Blank", other bytes their hex code,
// nothing at all "Empty". Test names take letters, digits and "_" only.
#pragma once

#include <string>
#include <string_view>

namespace quendar::testing {

inline std::string caseName(std::string_view text) {
    if (text.empty()) return "Empty";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    bool lastWasWord = false;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool word = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        // Runs of letters and digits stay together; anything else stands apart.
        if (!name.empty() && !(word && lastWasWord)) name += '_';
        lastWasWord = word;
        if (word) {
            name += ch;
        } else if (byte == ' ') {
            name += "Blank";
        } else {
            name += "x";
            name += hex[byte >> 4];
            name += hex[byte & 15];
        }
    }
    return name;
}

}  // namespace quendar::testing
