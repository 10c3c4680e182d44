#include "listing/finding_layout.h"

#include <algorithm>
#include <vector>

#include "io/item_rules.h"

namespace quendar {

namespace {

// Characters at positions from to `to` (1-based, inclusive), clipped to the text.
std::string positions(std::string_view text, int from, int to) {
    to = std::min(to, static_cast<int>(text.size()));
    if (from > to) return {};
    return std::string(text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
}

// A line that is empty or begins with two blanks ends the shown text.
bool endsShownText(const std::string& line) { return line.empty() || line.starts_with("  "); }

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool allZero(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

void zeroesToBlanks(std::string& s) { std::replace(s.begin(), s.end(), '\0', ' '); }

}  // namespace

// Wraps a finding text into the line slots and names the citation's slot.
//
// The first window holds W - 5 positions and every later one runs from the
// new start to start + W; the line ends before the last blank in the window
// and that blank is dropped. Two choices are ours:
// - A window without any blank is cut before its last position, and that
//   character begins the next line. Nothing is lost, and no line grows past
//   W - 6 (first) or W characters: a longer line would reach the printer's
//   80th column, whose automatic line end would give the finding a seventh
//   printed line.
// - A text that would need more than five lines before its citation keeps
//   its first five; the citation takes slot 6 and the rest is not shown.
FindingLayout wrapFindingText(std::string_view text, int lineWidth) {
    // Below six the first window would be empty and the wrap could not move on.
    lineWidth = std::max(lineWidth, 6);
    const int length = static_cast<int>(text.size());

    std::vector<std::string> lines;
    FindingLayout out;
    int start = 1;
    int windowEnd = lineWidth - 5;
    do {
        int blank = 0;
        for (int p = std::min(windowEnd, length); p >= start; --p) {
            if (text[static_cast<std::size_t>(p - 1)] == ' ') {
                blank = p;
                break;
            }
        }
        out.lines.push_back({start, {}});
        if (blank != 0) {
            lines.push_back(positions(text, start, blank - 1));
            start = blank + 1;
        } else {
            out.cutWindows.emplace_back(start, windowEnd);
            lines.push_back(positions(text, start, windowEnd - 1));
            start = windowEnd;
        }
        windowEnd = start + lineWidth;
    } while (windowEnd < length + 1);
    out.lines.push_back({start, {}});
    lines.push_back(positions(text, start, length));  // the rest, trailing blanks included
    for (std::size_t i = 0; i < lines.size(); ++i) out.lines[i].text = lines[i];

    out.textLines = static_cast<int>(lines.size());
    out.citationSlot = out.textLines + 1;
    for (int slot = 1; slot <= out.textLines; ++slot) {
        if (endsShownText(lines[static_cast<std::size_t>(slot - 1)])) {
            out.citationSlot = slot;
            break;
        }
    }
    out.citationSlot = std::min(out.citationSlot, wrapSlots);
    for (int slot = 1; slot < out.citationSlot; ++slot) out.wrapLines[slot] = lines[static_cast<std::size_t>(slot - 1)];
    return out;
}

// The citation line. A character that is no letter, and a letter without a
// year ("e" to "z" among them), shows four blanks in place of the year.
std::string citationLine(std::string_view findingId, unsigned char referenceLetter, std::optional<std::int16_t> year,
                         std::string_view pageCitation) {
    std::string line(27, ' ');
    line += "(ID: ";
    line += findingId;
    line += ", REFERENCE ";
    line += static_cast<char>(referenceLetter);
    line += ",";
    line += (isLetter(referenceLetter) && year) ? numberText(*year) : std::string("    ");
    const std::size_t end = pageCitation.find_last_not_of(' ');
    if (end == std::string_view::npos) {
        line += ")";
    } else {
        line += ", Page ";
        line += pageCitation.substr(0, end + 1);
        line += ")";
    }
    return line;
}

// True when every byte of the record is zero.
bool isMissingRecord(const FindingRecord& record) {
    return record.referenceLetter == 0 && allZero(record.findingId) && allZero(record.pageCitation) &&
           allZero(record.findingText);
}

// The record with its zero bytes read as blanks.
FindingRecord withZeroBytesAsBlanks(FindingRecord record) {
    zeroesToBlanks(record.findingId);
    if (record.referenceLetter == 0) record.referenceLetter = ' ';
    zeroesToBlanks(record.pageCitation);
    zeroesToBlanks(record.findingText);
    return record;
}

// The layout of one finding, ready for the listing.
//
// Zero bytes come only from the file layer (a record wholly or partly past
// the end of DBFIND.DAT) and would show as control characters, so they are
// read as blanks. A record of nothing but zero bytes is no finding at all: it
// gets a line that says so, and its citation shows the blank fields.
FindingLayout layoutFinding(const FindingRecord& record, int lineWidth, std::optional<std::int16_t> year) {
    const FindingRecord r = withZeroBytesAsBlanks(record);
    FindingLayout out;
    if (isMissingRecord(record)) {
        out.textLines = 1;
        out.citationSlot = 2;
        out.wrapLines[1] = std::string(missingFindingText);
    } else {
        out = wrapFindingText(r.findingText, lineWidth);
    }
    out.wrapLines[out.citationSlot] = citationLine(r.findingId, r.referenceLetter, year, r.pageCitation);
    return out;
}

}  // namespace quendar
