// The findings listing: the findings of the last search with their
// citations, three to a screen between pauses and, on request, nine to a
// printed page with page headers of their own.
#include "listing/listings.h"

#include <algorithm>
#include <cstdlib>

#include "io/files.h"
#include "io/line_entry.h"
#include "listing/finding_layout.h"
#include "listing/findings_lines.h"
#include "program/answer_line.h"
#include "program/lines.h"
#include "program/menu_header.h"
#include "program/pause.h"
#include "program/print_copy.h"

namespace quendar {

namespace {

constexpr int findingsFileNumber = 2;
constexpr int findingsOnAScreen = 3;
constexpr std::string_view pausePrompt = " Type 'S' to stop, or press 'Carriage Return' to continue. ";
constexpr std::string_view closingPrompt = "End of listing.  Push any key to return to search menu. ";

// Delay units "Nothing to list." stays before Search Mode comes back.
constexpr int nothingToListPause = 6;

struct Listing {
    int listCount = 0;
    int findingsOnScreen = 0;
    bool printing = false;
    bool continuous = false;
};

// Clears the screen and writes the listing's five header lines.
void writeScreenHeader(Program& p, Listing& listing) {
    listing.findingsOnScreen = 0;
    drawMenuHeader(p, "List Findings");
    endLine(p.console);
    writeText(p.console, "Listing");
    writeNumber(p.console, listing.listCount);
    writeText(p.console, "Findings: ");
    writeSelection(p.console, p.catalogue, selectionOf(p.state), "  ");
    endLine(p.console);
}

// The printed page's header as the listing of the current selection has it.
PrintedListingHead printedHead(const Program& p, int listCount) {
    return {p.state.titleText, p.state.organisationName, p.catalogue, selectionOf(p.state), listCount};
}

// Shows finding F in six lines, each on the screen and then on the printer.
void showFinding(Program& p, const Listing& listing, const FindingLayout& layout, int f) {
    for (int n = 1; n <= findingLines; ++n) {
        writeFindingLine(p.console, screenFindingColumns, layout, f, n);
        if (listing.printing) writePrintedFindingLine(p.printer, layout, f, n);
    }
}

// The record of finding number `finding`: what its fields show, in record order.
FindingRecord readFinding(Program& p, int finding) {
    readRecord(p.files, findingsFileNumber, finding);
    std::string bytes;
    for (int field = 1; field <= static_cast<int>(findingRecordFieldWidths.size()); ++field)
        bytes += fieldText(p.files, findingsFileNumber, field);
    return parseFindingRecord(bytes);
}

// Before finding F: the first header, or after a full screen the pause and a
// new header. False when the user stops the listing at the pause.
bool pauseOrHeader(Program& p, Listing& listing) {
    if (listing.findingsOnScreen == 0) {
        writeScreenHeader(p, listing);
        return true;
    }
    if (listing.findingsOnScreen < findingsOnAScreen || listing.continuous) return true;
    writeText(p.console, pausePrompt);
    if (stopsListing(readLine(p.console))) return false;
    writeScreenHeader(p, listing);
    return true;
}

}  // namespace

// Lists the findings of the last search, and prints them when a copy was asked for.
void listFindings(Program& p) {
    if (p.state.resultCount <= 0) {
        bellLine(p.console);
        writeText(p.console, "Nothing to list.");
        endLine(p.console);
        waitDelayUnits(p, nothingToListPause);
        return;
    }

    openRecordFile(p.files, findingsFileNumber, "DBFIND.DAT", findingRecordLength);
    defineFields(p.files, findingsFileNumber,
                 std::vector<int>(findingRecordFieldWidths.begin(), findingRecordFieldWidths.end()));
    askPrintCopy(p);

    Listing listing;
    listing.printing = p.state.printMode != PrintMode::None;
    listing.continuous = p.state.printMode == PrintMode::Continuous;
    clearScreen(p.console);
    listing.listCount = std::min<int>(p.state.resultCount, resultSlots);

    bool stopped = false;
    int shown = 0;
    for (int f = 1; f <= listing.listCount; ++f) {
        const FindingRecord record = readFinding(p, p.state.resultList[f]);
        const FindingLayout layout =
            layoutFinding(record, p.state.lineWidth, referenceYear(p.database.referenceYears, record.referenceLetter));
        if (!pauseOrHeader(p, listing)) {
            stopped = true;
            break;
        }
        if (listing.printing && f % findingsOnAPage == 1)
            writePrintedPageHeader(p.printer, printedHead(p, listing.listCount), f);
        showFinding(p, listing, layout, f);
        ++listing.findingsOnScreen;
        if (listing.printing) writePrintedPageEnd(p.printer, f);
        shown = f;
    }

    if (listing.printing) writePrintedLastPageFill(p.printer, shown);
    if (listing.printing) endCopy(p.printer);
    closeFile(p.files, findingsFileNumber);
    if (stopped) return;

    writeEmptyLines(p.console, 2);
    writeText(p.console, closingPrompt);
    waitForAnyKey(p.console);
}

}  // namespace quendar
