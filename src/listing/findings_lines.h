// The findings listing's lines on either device, and its printed pages: the
// page header, each finding's six lines and the page foot, written to any
// Printer. The listing writes them beside its screens; a printed copy of a
// search can also be made from them with no screen at all.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "io/item_rules.h"
#include "io/printer/printer.h"
#include "listing/finding_layout.h"
#include "program/program_state.h"

namespace quendar {

// Findings on a printed page, and the lines of one finding on either device.
constexpr int findingsOnAPage = 9;
constexpr int findingLines = wrapSlots;

// Where a device shows a finding: its first line, and the lines after it.
struct FindingColumns {
    int first;
    int rest;
};
constexpr FindingColumns screenFindingColumns{4, 5};
constexpr FindingColumns printerFindingColumns{9, 10};

// The selection of slots 1 to selectionCount, as selection[0..n-1].
std::span<const std::int16_t> selectionOf(const ProgramState& state);

// The selection after "Findings: ", each descriptor by its first
// abbreviation, "-" before an excluded one, and the line end.
void writeSelection(OutputStream& out, const DescriptorCatalogue& catalogue, std::span<const std::int16_t> selection,
                    std::string_view firstGap);

// Line n (1 to 6) of finding F on one device: the listing position before
// slot 1, the slots up to the citation, then empty lines.
void writeFindingLine(OutputStream& out, FindingColumns columns, const FindingLayout& layout, int f, int n);

// What the header of every printed page shows.
struct PrintedListingHead {
    std::string_view titleText;
    std::string_view organisationName;
    const DescriptorCatalogue& catalogue;
    std::span<const std::int16_t> selection;
    int listCount = 0;  // the findings listed, at most 300
};

// The six header lines of the printed page that begins with listing position F.
void writePrintedPageHeader(Printer& printer, const PrintedListingHead& head, int f);
// Line n of finding F on the printer.
void writePrintedFindingLine(Printer& printer, const FindingLayout& layout, int f, int n);
// After finding F: the foot of its page when F is the page's last.
void writePrintedPageEnd(Printer& printer, int f);
// After the last of `shown` findings: the last page filled to its full length
// (the findings it lacks and its foot).
void writePrintedLastPageFill(Printer& printer, int shown);

// A whole printed copy of the listing of `layouts` (finding 1 first), as
// the listing prints it with a copy asked for: pages of 66 lines. The copy
// is not ended (endCopy is the caller's).
void writePrintedListing(Printer& printer, const PrintedListingHead& head, const std::vector<FindingLayout>& layouts);

}  // namespace quendar
