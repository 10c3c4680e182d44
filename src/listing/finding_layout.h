// How one finding of DBFIND.DAT is laid out in the findings listing: the
// wrapping of its text into the six line slots and its citation line.
// Pure functions over plain values, so that the
// database tool can judge a text exactly as the listing will show it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/finding_record.h"

namespace quendar {

// A finding is shown in at most this many lines: its text and its citation.
constexpr int wrapSlots = 6;

// Shown in place of the text of a record that holds nothing but zero bytes:
// a finding past the end of DBFIND.DAT, or a DBFIND.DAT that was missing and
// has just been created empty.
inline constexpr std::string_view missingFindingText = "(This finding is missing from the database file.)";

// One line of a wrapped text and the position (1-based) of its first character.
struct WrappedLine {
    int start = 1;
    std::string text;
};

// The line slots of one finding as the listing shows them.
struct FindingLayout {
    // Every text line the wrap gave, shown or not (the database tool judges
    // from these what the listing would hide).
    std::vector<WrappedLine> lines;
    // Windows that held no blank, as first and last position: the text is
    // cut at their end.
    std::vector<std::pair<int, int>> cutWindows;
    // Slots 1 to 6; element 0 is unused. Slot citationSlot holds the
    // citation line; the slots after it are empty and are not shown.
    std::array<std::string, wrapSlots + 1> wrapLines{};
    // M: how many text lines the wrap gave (it may give more than fit).
    int textLines = 0;
    // T: the slot of the citation, 1 to 6.
    int citationSlot = 1;
};

// Wraps a finding text into the line slots and names the citation's slot;
// the citation slot itself is left empty.
FindingLayout wrapFindingText(std::string_view text, int lineWidth);

// The citation line: identifier, reference letter, the letter's year (none
// for a character without one) and the page.
std::string citationLine(std::string_view findingId, unsigned char referenceLetter, std::optional<std::int16_t> year,
                         std::string_view pageCitation);

// True when every byte of the record is zero: there is no finding there.
bool isMissingRecord(const FindingRecord& record);

// The record with every zero byte read as a blank (the bytes of a record cut
// short by the end of the file).
FindingRecord withZeroBytesAsBlanks(FindingRecord record);

// The whole layout of one finding: its wrapped text with the citation in
// its slot, or the missing-finding line followed by what the record holds.
FindingLayout layoutFinding(const FindingRecord& record, int lineWidth, std::optional<std::int16_t> year);

}  // namespace quendar
