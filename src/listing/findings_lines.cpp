// The listing's lines and printed pages, the same for the listing itself
// and for a copy made without a screen.
#include "listing/findings_lines.h"

#include <algorithm>
#include <cstdlib>

#include "program/lines.h"

namespace quendar {

namespace {

// The empty lines that close a printed page (9 x 6 finding lines between a
// 6-line header and this foot make the 66 lines of a page).
constexpr int printedFootLines = 6;
// The printed page's header: its lines from column 5, the page number at 55.
constexpr int printerHeaderColumn = 5;
constexpr int printerPageNumberColumn = 55;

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

}  // namespace

std::span<const std::int16_t> selectionOf(const ProgramState& state) {
    return std::span<const std::int16_t>(state.selection)
        .subspan(1, static_cast<std::size_t>(std::max<int>(state.selectionCount, 0)));
}

// The selection after "Findings: ", each descriptor by its first abbreviation,
// "-" before an excluded one.
void writeSelection(OutputStream& out, const DescriptorCatalogue& catalogue, std::span<const std::int16_t> selection,
                    std::string_view firstGap) {
    for (std::size_t slot = 0; slot < selection.size(); ++slot) {
        const int id = selection[slot];
        writeText(out, slot == 0 ? firstGap : std::string_view(",  "));
        writeText(out, (id < 0 ? "-" : "") + catalogue[std::abs(id)].abbr1);
    }
    endLine(out);
}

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

// The six header lines of the printed page that begins with listing position F.
void writePrintedPageHeader(Printer& pr, const PrintedListingHead& head, int f) {
    const int pageCount = (head.listCount - 1) / findingsOnAPage + 1;
    const int pageNumber = f / findingsOnAPage + 1;
    endLine(pr);
    tabTo(pr, printerHeaderColumn);
    writeText(pr, head.titleText);
    tabTo(pr, printerPageNumberColumn);
    writeText(pr, "Page ");
    writeNumber(pr, pageNumber);
    writeText(pr, " of ");
    writeNumber(pr, pageCount);
    endLine(pr);
    tabTo(pr, printerHeaderColumn);
    writeText(pr, head.organisationName);
    endLine(pr);
    endLine(pr);
    tabTo(pr, printerHeaderColumn);
    writeText(pr, "Listing ");
    writeNumber(pr, head.listCount);
    writeText(pr, " Findings: ");
    writeSelection(pr, head.catalogue, head.selection, "   ");
    endLine(pr);
}

void writePrintedFindingLine(Printer& printer, const FindingLayout& layout, int f, int n) {
    writeFindingLine(printer, printerFindingColumns, layout, f, n);
}

void writePrintedPageEnd(Printer& printer, int f) {
    if (f % findingsOnAPage == 0) writeEmptyLines(printer, printedFootLines);
}

void writePrintedLastPageFill(Printer& printer, int shown) {
    const int onLastPage = shown % findingsOnAPage;
    if (onLastPage > 0) writeEmptyLines(printer, (findingsOnAPage - onLastPage) * findingLines + printedFootLines);
}

// The listing's own order of pieces, the screen left out.
void writePrintedListing(Printer& printer, const PrintedListingHead& head, const std::vector<FindingLayout>& layouts) {
    const int count = static_cast<int>(layouts.size());
    for (int f = 1; f <= count; ++f) {
        if (f % findingsOnAPage == 1) writePrintedPageHeader(printer, head, f);
        for (int n = 1; n <= findingLines; ++n)
            writePrintedFindingLine(printer, layouts[static_cast<std::size_t>(f - 1)], f, n);
        writePrintedPageEnd(printer, f);
    }
    writePrintedLastPageFill(printer, count);
}

}  // namespace quendar
