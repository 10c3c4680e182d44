// A program's first words, and the last printed line of them.
#include "web/session/early_output.h"

namespace quendar::web {

void EarlyOutput::add(std::string_view bytes, std::chrono::steady_clock::duration since) {
    if (since >= window) return;
    tail.append(bytes);
    if (tail.size() > kept) tail.erase(0, tail.size() - kept);
}

std::string lastPrintedLine(std::string_view output, std::size_t length) {
    // The lines as they show: escape sequences (CSI ... final byte, or ESC
    // and one character) and control characters dropped, CR and LF end a line.
    std::string last;
    std::string line;
    const auto endLine = [&] {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos) last = line.substr(first, line.find_last_not_of(' ') - first + 1);
        line.clear();
    };
    for (std::size_t i = 0; i < output.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(output[i]);
        if (c == 0x1b) {
            if (i + 1 < output.size() && output[i + 1] == '[') {
                i += 2;
                while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7e)) ++i;
            } else {
                ++i;
            }
        } else if (c == '\r' || c == '\n') {
            endLine();
        } else if (c >= 0x20 && c < 0x7f) {
            line += static_cast<char>(c);
        } else if (c >= 0x80) {
            // Beyond ASCII: shown as one mark, never as bytes of unknown meaning.
            if (line.empty() || line.back() != '?') line += '?';
        }
    }
    endLine();
    if (last.size() > length) last.resize(length);
    return last;
}

}  // namespace quendar::web
