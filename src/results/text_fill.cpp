// Lossless filling of texts into source lines (see text_fill.h).
#include "results/text_fill.h"

namespace quendar {

namespace {

// The pieces between the blanks at which a line may break.
std::vector<std::string> breakablePieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == ' ' && text[i - 1] != ' ' && text[i + 1] != ' ') {
            pieces.emplace_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    pieces.emplace_back(text.substr(begin));
    return pieces;
}

}  // namespace

// Greedy filling over the breakable pieces.
std::vector<std::string> fillLines(std::string_view text, int firstWidth, int width) {
    std::vector<std::string> lines;
    std::string current;
    bool open = false;
    for (const std::string& piece : breakablePieces(text)) {
        const std::size_t limit = static_cast<std::size_t>(lines.empty() ? firstWidth : width);
        if (!open) {
            current = piece;
            open = true;
        } else if (current.size() + 1 + piece.size() <= limit) {
            current += ' ';
            current += piece;
        } else {
            lines.push_back(current);
            current = piece;
        }
    }
    if (open) lines.push_back(current);
    return lines;
}

// Blanks removed from both ends.
std::string trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace quendar
