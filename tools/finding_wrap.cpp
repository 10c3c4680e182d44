// The listing's wrapping of finding texts, written again here so that the
// tool can judge a text before it is installed. It has to follow the
// listing's rule exactly: the first window is W - 5 positions, every later
// one W + 1 from the character after the dropped blank, and a line that is
// empty or begins with two blanks takes the citation and ends the text.
#include "finding_wrap.h"

#include "source_model.h"

namespace quendar::db {

// The listing's line slots and citation slot for one text.
WrappedText wrapFindingText(std::string_view text, int lineWidth) {
    std::string filled(text.substr(0, std::min<std::size_t>(text.size(), textWidth)));
    filled.resize(textWidth, ' ');
    auto at = [&](int position) { return filled[static_cast<std::size_t>(position - 1)]; };

    WrappedText out;
    int start = 1;
    int windowEnd = lineWidth - 5;
    for (;;) {
        int blank = 0;
        for (int p = windowEnd; p >= start; --p) {
            if (at(p) == ' ') {
                blank = p;
                break;
            }
        }
        if (blank == 0) {
            // No blank to break at: the whole window goes on the line.
            out.cutWindows.emplace_back(start, windowEnd);
            out.lines.push_back({start, filled.substr(static_cast<std::size_t>(start - 1),
                                                      static_cast<std::size_t>(windowEnd - start + 1))});
            start = windowEnd + 1;
        } else {
            out.lines.push_back({start, filled.substr(static_cast<std::size_t>(start - 1),
                                                      static_cast<std::size_t>(blank - start))});
            start = blank + 1;
        }
        windowEnd = start + lineWidth;
        if (windowEnd >= textWidth + 1) break;
    }
    if (start <= textWidth) out.lines.push_back({start, filled.substr(static_cast<std::size_t>(start - 1))});
    else out.lines.push_back({start, std::string()});

    const int m = static_cast<int>(out.lines.size());
    out.citationSlot = m + 1;
    for (int slot = 1; slot <= m; ++slot) {
        const std::string& line = out.lines[static_cast<std::size_t>(slot - 1)].text;
        if (line.empty() || line.rfind("  ", 0) == 0) {
            out.citationSlot = slot;
            break;
        }
    }
    return out;
}

// The ways the listing would fail to show the whole text.
std::vector<std::string> wrapProblems(std::string_view text, int lineWidth) {
    const WrappedText wrapped = wrapFindingText(text, lineWidth);
    std::vector<std::string> problems;
    for (const auto& [first, last] : wrapped.cutWindows)
        problems.push_back("the listing cuts the text: no blank among positions " + std::to_string(first) + " to " +
                           std::to_string(last));

    const int m = static_cast<int>(wrapped.lines.size());
    for (int slot = wrapped.citationSlot; slot <= m; ++slot) {
        const WrappedLine& line = wrapped.lines[static_cast<std::size_t>(slot - 1)];
        const std::size_t firstText = line.text.find_first_not_of(' ');
        if (firstText != std::string::npos) {
            problems.push_back("the listing hides the text from position " +
                               std::to_string(line.start + static_cast<int>(firstText)) +
                               " on: its wrapped line " + std::to_string(slot) + " begins with two blanks");
            break;
        }
    }

    const int textLines = wrapped.citationSlot - 1;
    if (textLines > listingTextSlots)
        problems.push_back("the text wraps into " + std::to_string(textLines) + " lines; the listing shows at most " +
                           std::to_string(listingTextSlots));
    return problems;
}

}  // namespace quendar::db
