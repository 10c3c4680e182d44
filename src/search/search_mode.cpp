/*
 * Runs the search screen as a loop: draw, read one answer, act on it, draw again until Q.
 * Evaluation happens inside the drawing, so an answer's branch only notes whether the next drawing
 * has to scan again. The steps share ProgramState: the selection goes into evaluateSearch, which
 * sets resultCount and resultList, and drawResult then shows the count above the selected
 * descriptors.
 */
#include "search/search_mode.h"

#include <cstdlib>
#include <span>
#include <string>

#include "program/answer_line.h"
#include "program/colours.h"
#include "program/lines.h"
#include "program/menu_header.h"
#include "program/text_page.h"
#include "search/matcher.h"
#include "search/selection.h"

namespace quendar {

namespace {

constexpr int screenNameColumn = 55;
constexpr int gridCellsPerRow = 5;
constexpr int selectionColumn = 5;
constexpr int searchingRow = 13;
constexpr std::string_view referencesPage = "@HG.OVL";

// Ids 1..descriptorCount, five cells of 15 columns a row, from row 3 on.
void drawDescriptorGrid(Program& p) {
    Console& con = p.console;
    for (int id = 1; id <= p.state.descriptorCount; ++id) {
        writeField(con, "##.", id);
        writeText(con, " ");
        // The picture is 11 characters wide; with three for the number and one blank a cell takes
        // 15 columns, so five cells fill 75.
        writeField(con, "\\         \\", std::string_view(p.catalogue[id].abbr1));
        if (id % gridCellsPerRow == 0) endLine(con);
    }
}

// A descriptor's entry count as shown in the selection: number text without
// its leading blank.
std::string entriesText(const Descriptor& d) {
    std::string text = numberText(static_cast<int>(d.entries));
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// The result line and the selection line(s) below it.
void drawResult(Program& p) {
    Console& con = p.console;
    const ProgramState& s = p.state;
    writeText(con, "The following search has resulted in");
    writeNumber(con, static_cast<int>(s.resultCount));
    writeText(con, "findings:");
    endLine(con);

    // Separator, sign, abbreviation, "(", count and ")" are text items of
    // their own, each under the fit rule: a long selection breaks between
    // any two of them.
    tabTo(con, selectionColumn);
    for (int slot = 1; slot <= s.selectionCount; ++slot) {
        const int id = s.selection[slot];
        // An excluded descriptor is held as a negative id: -7 looks up catalogue entry 7 and gets
        // its "-" below.
        const Descriptor& d = p.catalogue[std::abs(id)];
        if (slot > 1) writeText(con, ",  ");
        if (id < 0) writeText(con, "-");
        writeText(con, d.abbr1);
        writeText(con, "(");
        writeText(con, entriesText(d));
        writeText(con, ")");
    }
    endLine(con);
}

// The menu of the six answers and the prompt, read into menuAnswer.
void drawMenu(Program& p) {
    Console& con = p.console;
    endLine(con);
    writeLineAt(con, menuPromptColumn, "Do you want to:");
    for (std::string_view item :
         {"(S) Start a new search?", "(A) Add descriptors?", "(D) Drop descriptors?", "(L) List findings?",
          "(R) List references?", "(Q) Quit and return to descriptor search menu?"})
        writeLineAt(con, menuItemColumn, item);
    readMenuAnswer(p, "S, A, D, L, R, or Q? ");
}

}  // namespace

void drawSearchModeScreen(Program& p, Evaluation evaluation) {
    Console& con = p.console;
    ProgramState& s = p.state;
    clearScreen(con);
    writeText(con, s.titleText);
    tabTo(con, screenNameColumn);
    writeText(con, "Search Mode");
    endLine(con);
    endLine(con);

    drawDescriptorGrid(p);
    // With 12 descriptors this ends the open row of ids 11 and 12; with 10 the grid has already
    // ended its last row, and this leaves a blank line.
    endLine(con);
    endLine(con);

    // An empty selection must not be evaluated: with no bits to test, matchFindings would count
    // every finding. Two blank lines stand in for the result and selection lines.
    if (s.selectionCount == 0) {
        endLine(con);
        endLine(con);
    } else {
        if (evaluation == Evaluation::Due) evaluateSearch(p);
        drawResult(p);
    }
    drawMenu(p);
}

void evaluateSearch(Program& p) {
    Console& con = p.console;
    ProgramState& s = p.state;
    s.resultCount = 0;
    moveCursor(con, searchingRow, 1);
    setForeground(con, blinkingTextForeground);
    writeText(con, "Searching ...");
    endLine(con);
    presentScreen(con);  // visible, blinking, while the scan runs

    // Slots count from 1, so the span starts one element in: three selected ids are
    // selection[1..3] here and [0..2] in matchFindings.
    const std::span<const std::int16_t> slots(s.selection.data() + 1, static_cast<std::size_t>(s.selectionCount));
    // resultCount is the full count and may exceed the numbers stored: 420 matches leave 420 here
    // but only resultSlots entries, from resultList[1] on. Readers of the list must stop at the
    // smaller of the two.
    s.resultCount = static_cast<std::int16_t>(
        matchFindings(p.database.index, s.totalFindings, slots, s.resultList.data(), resultSlots, s.descriptorCount));

    // Back to the start of the message's row, so that the longer result line overwrites it in the
    // normal colours.
    moveCursor(con, searchingRow, 1);
    setColours(con, textForeground, textBackground);
}

void searchMode(Program& p, const FindingsListing& listFindings) {
    ProgramState& s = p.state;
    Evaluation next = Evaluation::Due;
    for (;;) {
        drawSearchModeScreen(p, next);
        // Empty and longer answers fall through to the bell; the test also keeps front() valid.
        if (s.menuAnswer.size() == 1) {
            upperCaseAnswer(p);
            switch (s.menuAnswer.front()) {
                case 'Q': return;
                case 'R':
                    showPage(p, referencesPage);
                    next = Evaluation::Skipped;
                    continue;
                case 'A':
                    includeDescriptors(p);
                    next = Evaluation::Due;
                    continue;
                case 'D':
                    dropDescriptors(p);
                    next = Evaluation::Due;
                    continue;
                case 'L':
                    listFindings(p);
                    next = Evaluation::Skipped;
                    continue;
                case 'S':
                    // Clearing comes first because includeDescriptors starts or extends a
                    // selection according to selectionCount.
                    clearSearch(s);
                    includeDescriptors(p);
                    next = Evaluation::Due;
                    continue;
                // Leaves only the switch and so reaches the bell; the other branches pass it by
                // with continue.
                default: break;
            }
        }
        // A wrong answer: the bell, and the same screen again.
        bellLine(p.console);
        next = Evaluation::Skipped;
    }
}

}  // namespace quendar
