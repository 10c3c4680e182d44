#include "program/text_page.h"

#include "io/files.h"
#include "io/line_entry.h"
#include "program/answer_line.h"
#include "program/lines.h"
#include "program/print_copy.h"

namespace quendar {

namespace {

constexpr int pageFileNumber = 3;
// Text lines on one screenful, and before each pause.
constexpr int screenLines = 19;
// Text lines on one printed page; each page has a 5-line header and a 5-line foot.
constexpr int printedPageLines = 55;
constexpr int printedPageFoot = 5;
// What the last page is filled up to: its text lines plus its foot.
constexpr int printedPageFill = printedPageLines + printedPageFoot;
constexpr int textColumn = 5;
constexpr int pageNumberColumn = 60;

constexpr std::string_view morePrompt = "** More -- type 'S' to stop,  or press 'carriage return' to continue ** ";
constexpr std::string_view closingPrompt = "End of information. Type any key to return. ";

// titleText, organisationName and an empty line, on a cleared screen.
void writeScreenHeader(Program& p) {
    clearScreen(p.console);
    writeText(p.console, p.state.titleText);
    endLine(p.console);
    writeText(p.console, p.state.organisationName);
    endLine(p.console);
    endLine(p.console);
}

// The printer's copy of one text line; linesShown counts the lines before it.
void printPageLine(Program& p, const std::string& line, int linesShown) {
    if (linesShown % printedPageLines == 0) {
        if (linesShown != 0) writeEmptyLines(p.printer, printedPageFoot);
        endLine(p.printer);
        writeText(p.printer, p.state.titleText);
        tabTo(p.printer, pageNumberColumn);
        writeText(p.printer, "Page ");
        writeNumber(p.printer, linesShown / printedPageLines + 1);
        endLine(p.printer);
        writeText(p.printer, p.state.organisationName);
        endLine(p.printer);
        writeEmptyLines(p.printer, 2);
    }
    writeLineAt(p.printer, textColumn, line);
}

}  // namespace

void showTextPage(Program& p, std::string_view pageFileName) {
    const bool printing = p.state.printMode != PrintMode::None;
    const bool continuous = p.state.printMode == PrintMode::Continuous;
    bool stopped = false;

    writeScreenHeader(p);
    if (printing) endLine(p.printer);

    openTextFile(p.files, pageFileNumber, pageFileName);
    int linesShown = 0;
    (void)readTextLine(p.files, pageFileNumber);  // the first line is never shown
    while (!atEndOfFile(p.files, pageFileNumber)) {
        const std::string line = readTextLine(p.files, pageFileNumber);
        if (printing) printPageLine(p, line, linesShown);
        ++linesShown;
        if (linesShown % screenLines != 0 || continuous) {
            writeLineAt(p.console, textColumn, line);
            continue;
        }
        // A full screen: the line that caused the pause opens the next one.
        endLine(p.console);
        tabTo(p.console, textColumn);
        writeText(p.console, morePrompt);
        if (stopsListing(readLine(p.console))) {
            stopped = true;
            break;
        }
        writeScreenHeader(p);
        writeLineAt(p.console, textColumn, line);
    }
    if (!stopped && printing) writeEmptyLines(p.printer, printedPageFill - linesShown % printedPageLines);
    if (printing) endCopy(p.printer);
    closeFile(p.files, pageFileNumber);
    // A stop returns at once and leaves the printed page unfinished.
    if (stopped) return;

    endLine(p.console);
    writeText(p.console, closingPrompt);
    waitForAnyKey(p.console);
}

void showPage(Program& p, std::string_view pageFileName) {
    askPrintCopy(p);
    showTextPage(p, pageFileName);
}

}  // namespace quendar
