// How the findings listing wraps a finding text, as far as quendar-db needs
// it: to warn about texts that the listing would cut or hide, and to make
// generated texts that wrap cleanly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendar::db {

constexpr int listingLineWidth = 70;
constexpr int listingTextSlots = 5;  // six line slots, one kept for the citation

struct WrappedLine {
    int start = 1;  // position of its first character in the text, 1-based
    std::string text;
};

struct WrappedText {
    std::vector<WrappedLine> lines;  // slots 1 to M
    int citationSlot = 1;            // T: the slot the citation line takes
    // Windows without a blank: the listing has to cut the text there; we cut
    // at the window's end. Holds the windows' first and last positions.
    std::vector<std::pair<int, int>> cutWindows;
};

// Wraps a 246-character blank-filled text (a shorter one is blank-filled
// first) the way the listing does.
WrappedText wrapFindingText(std::string_view text, int lineWidth = listingLineWidth);

// What the listing would do wrong with this text: one message for each way it
// is cut or hidden; empty when it shows the whole text.
std::vector<std::string> wrapProblems(std::string_view text, int lineWidth = listingLineWidth);

}  // namespace quendar::db
