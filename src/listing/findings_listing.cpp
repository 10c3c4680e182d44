// The findings listing: the findings of the last search with their
// citations, three to a screen between pauses and, on request, nine to a
// printed page with page headers of their own.
#include "listing/listings.h"

#include <algorithm>
#include <cstdlib>

#include "io/files.h"
#include "io/line_entry.h"
#include "listing/finding_layout.h"
#include "program/answer_line.h"
#include "program/lines.h"
#include "program/menu_header.h"
#include "program/pause.h"
#include "program/print_copy.h"

namespace quendar {

namespace {

constexpr int findingsFileNumber = 2;
constexpr int findingsOnAScreen = 3;
constexpr int findingsOnAPage = 9;
// Lines of one finding on either device, and the empty lines that close a
// printed page (9 x 6 finding lines between a 6-line header and this foot
// make the 66 lines of a page).
constexpr int findingLines = wrapSlots;
constexpr int printedFootLines = 6;

constexpr std::string_view pausePrompt = " Type 'S' to stop, or press 'Carriage Return' to continue. ";
constexpr std::string_view closingPrompt = "End of listing.  Push any key to return to search menu. ";

// Where each device shows a finding: its first line, and the lines after it.
struct FindingColumns {
    int first;
    int rest;
};
constexpr FindingColumns screenFindingColumns{4, 5};
constexpr FindingColumns printerFindingColumns{9, 10};
// The printed page's header: its lines from column 5, the page number at 55.
constexpr int printerHeaderColumn = 5;
constexpr int printerPageNumberColumn = 55;
// Delay units "Nothing to list." stays before Search Mode comes back.
constexpr int nothingToListPause = 6;

struct Listing {
    int listCount = 0;
    int findingsOnScreen = 0;
    bool printing = false;
    bool continuous = false;
};

// The selection after "Findings: ", each descriptor by its first abbreviation,
// "-" before an excluded one.
void writeSelection(Program& p, OutputStream& out, std::string_view firstGap) {
    for (int slot = 1; slot <= p.state.selectionCount; ++slot) {
        const int id = p.state.selection[slot];
        writeText(out, slot == 1 ? firstGap : std::string_view(",  "));
        writeText(out, (id < 0 ? "-" : "") + p.catalogue[std::abs(id)].abbr1);
    }
    endLine(out);
}

// Clears the screen and writes the listing's five header lines.
void writeScreenHeader(Program& p, Listing& listing) {
    listing.findingsOnScreen = 0;
    drawMenuHeader(p, "List Findings");
    endLine(p.console);
    writeText(p.console, "Listing");
    writeNumber(p.console, listing.listCount);
    writeText(p.console, "Findings: ");
    writeSelection(p, p.console, "  ");
    endLine(p.console);
}

// The six header lines of the printed page that begins with listing position F.
void writePrinterHeader(Program& p, const Listing& listing, int f) {
    Printer& pr = p.printer;
    const int pageCount = (listing.listCount - 1) / findingsOnAPage + 1;
    const int pageNumber = f / findingsOnAPage + 1;
    endLine(pr);
    tabTo(pr, printerHeaderColumn);
    writeText(pr, p.state.titleText);
    tabTo(pr, printerPageNumberColumn);
    writeText(pr, "Page ");
    writeNumber(pr, pageNumber);
    writeText(pr, " of ");
    writeNumber(pr, pageCount);
    endLine(pr);
    tabTo(pr, printerHeaderColumn);
    writeText(pr, p.state.organisationName);
    endLine(pr);
    endLine(pr);
    tabTo(pr, printerHeaderColumn);
    writeText(pr, "Listing ");
    writeNumber(pr, listing.listCount);
    writeText(pr, " Findings: ");
    writeSelection(p, pr, "   ");
    endLine(pr);
}

// Slot 1 as it is written after the listing position. It has to end before
// the device's last column: a line that reaches it gets an automatic line
// end there, and the finding would take a seventh line. Only a citation on
// line 1 is that long, on the printer; it gives up as many of its leading
// blanks as it must.
std::string_view firstSlotText(const OutputStream& out, std::string_view slot) {
    const std::size_t room = static_cast<std::size_t>(std::max(out.width - out.currentColumn(), 0));
    if (slot.size() <= room) return slot;
    const std::size_t leading = std::min(slot.find_first_not_of(' '), slot.size());
    slot.remove_prefix(std::min(slot.size() - room, leading));
    return slot;
}

// Line n (1 to 6) of finding F on one device: the listing position before
// slot 1, the slots up to the citation, then empty lines.
void writeFindingLine(OutputStream& out, FindingColumns columns, const FindingLayout& layout, int f, int n) {
    if (n == 1) {
        tabTo(out, columns.first);
        writeText(out, numberText(f));
        writeText(out, ".  ");
        writeText(out, firstSlotText(out, layout.wrapLines[1]));
    } else if (n <= layout.citationSlot) {
        tabTo(out, columns.rest);
        writeText(out, layout.wrapLines[n]);
    }
    endLine(out);
}

// Shows finding F in six lines, each on the screen and then on the printer.
void showFinding(Program& p, const Listing& listing, const FindingLayout& layout, int f) {
    for (int n = 1; n <= findingLines; ++n) {
        writeFindingLine(p.console, screenFindingColumns, layout, f, n);
        if (listing.printing) writeFindingLine(p.printer, printerFindingColumns, layout, f, n);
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
        if (listing.printing && f % findingsOnAPage == 1) writePrinterHeader(p, listing, f);
        showFinding(p, listing, layout, f);
        ++listing.findingsOnScreen;
        if (listing.printing && f % findingsOnAPage == 0) writeEmptyLines(p.printer, printedFootLines);
        shown = f;
    }

    // Fill the last printed page to its full length: the findings it lacks and its foot.
    const int onLastPage = shown % findingsOnAPage;
    if (listing.printing && onLastPage > 0)
        writeEmptyLines(p.printer, (findingsOnAPage - onLastPage) * findingLines + printedFootLines);
    if (listing.printing) endCopy(p.printer);
    closeFile(p.files, findingsFileNumber);
    if (stopped) return;

    writeEmptyLines(p.console, 2);
    writeText(p.console, closingPrompt);
    waitForAnyKey(p.console);
}

}  // namespace quendar
