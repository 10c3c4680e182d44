// The listing's printed pages, written by the listing's own functions to a
// printer with no screen beside it.
#include "web/pages/printed_copy.h"

#include <algorithm>

#include "database/finding_record.h"
#include "listing/finding_layout.h"
#include "listing/findings_lines.h"

namespace quendar::web {

// Lays out the search's first findings, up to resultSlots of them, and prints them through a
// Printer whose sink collects the bytes in memory. The layouts are all made before printing
// starts, because the listing is written from the whole set. copyFileStem works apart from this
// and names a download from the same result's selection.
std::string printedCopy(const LoadedDatabase& db, const SearchResult& result) {
    const int listCount = std::min<int>(result.count, resultSlots);
    if (listCount <= 0) return {};
    std::vector<FindingLayout> layouts;
    layouts.reserve(static_cast<std::size_t>(listCount));
    for (int i = 0; i < listCount; ++i) {
        const FindingRecord record =
            parseFindingRecord(db.records[static_cast<std::size_t>(result.findings[static_cast<std::size_t>(i)] - 1)]);
        layouts.push_back(layoutFinding(record, db.settings.lineWidth,
                                        referenceYear(db.index.referenceYears, record.referenceLetter)));
    }
    // Declared before the printer that writes to it, so it also outlives it.
    GatheringPrinterSink sink;
    Printer printer(sink);
    const PrintedListingHead head{db.settings.titleText, db.settings.organisationName, db.catalogue,
                                  std::span<const std::int16_t>(result.selection), listCount};
    writePrintedListing(printer, head, layouts);
    // Must come before the bytes are taken from the sink, so that whatever ending the copy writes
    // is included.
    endCopy(printer);
    // A member of a local is not moved on return by itself; without std::move the whole copy would
    // be duplicated.
    return std::move(sink.bytes);
}

// Letters and digits kept, "-" kept before an excluded one, anything else "_".
std::string copyFileStem(const DescriptorCatalogue& catalogue, const SearchResult& result, std::string_view day) {
    std::string what;
    for (std::int16_t id : result.selection) {
        if (!what.empty()) what += '_';
        // A negative id means excluded: -9 writes "-" and then looks up descriptor 9.
        if (id < 0) what += '-';
        for (char c : catalogue[id < 0 ? -id : id].abbr1) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            what += plain ? c : '_';
        }
        // Stops early once past 80 characters; the cut to exactly 80 below may fall inside an
        // abbreviation.
        if (what.size() > 80) break;
    }
    if (what.empty()) what = "nothing";
    return "quendar-" + what.substr(0, 80) + "-" + std::string(day);
}

}  // namespace quendar::web
