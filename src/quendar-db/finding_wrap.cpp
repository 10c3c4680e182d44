// Judging finding texts by the listing's own wrapping.
#include "quendar-db/finding_wrap.h"

#include "listing/finding_layout.h"
#include "quendar-db/source_model.h"

namespace quendar::db {

// The ways the listing would fail to show the whole text.
std::vector<std::string> wrapProblems(std::string_view text, int lineWidth) {
    // Text past textWidth is dropped here without a message, so the problems below concern only
    // what remains.
    std::string filled(text.substr(0, std::min<std::size_t>(text.size(), textWidth)));
    filled.resize(textWidth, ' ');
    const FindingLayout wrapped = wrapFindingText(filled, lineWidth);
    std::vector<std::string> problems;
    for (const auto& [first, last] : wrapped.cutWindows)
        problems.push_back("the listing cuts the text: no blank among positions " + std::to_string(first) + " to " +
                           std::to_string(last));

    // The line that takes the citation, and every line after it, is not shown.
    const int m = static_cast<int>(wrapped.lines.size());
    // One past the last line means nothing is hidden: the second loop then does not run and
    // textLines comes out as m.
    int firstHidden = m + 1;
    for (int slot = 1; slot <= m; ++slot) {
        const std::string& line = wrapped.lines[static_cast<std::size_t>(slot - 1)].text;
        // One leading blank does not end the shown text; two do, and so does an empty line.
        if (line.empty() || line.starts_with("  ")) {
            firstHidden = slot;
            break;
        }
    }
    // Hidden lines of blanks alone lose nothing and are passed over. The first one with text is
    // reported, and its message covers the rest.
    for (int slot = firstHidden; slot <= m; ++slot) {
        const WrappedLine& line = wrapped.lines[static_cast<std::size_t>(slot - 1)];
        const std::size_t firstText = line.text.find_first_not_of(' ');
        if (firstText != std::string::npos) {
            problems.push_back("the listing hides the text from position " +
                               std::to_string(line.start + static_cast<int>(firstText)) + " on: its wrapped line " +
                               std::to_string(slot) + " begins with two blanks");
            break;
        }
    }

    // Hidden lines do not count towards the limit: with m = 5 and firstHidden = 4, textLines is 3.
    const int textLines = firstHidden - 1;
    if (textLines > listingTextSlots)
        problems.push_back("the text wraps into " + std::to_string(textLines) + " lines; the listing shows at most " +
                           std::to_string(listingTextSlots));
    return problems;
}

}  // namespace quendar::db
