// A finding's list item and a descriptor's choice, as the search page shows them.
#include "web/pages/page_texts.h"

#include "database/finding_record.h"
#include "listing/finding_layout.h"
#include "results/text_fill.h"
#include "web/pages/html.h"

namespace quendar::web {

// The listing's text lines joined, to reflow, and its citation line.
std::string findingItemHtml(const LoadedDatabase& db, int finding) {
    // Findings are numbered from 1 and records from 0, so finding 1 reads records[0]; the number
    // must already be within the database's count.
    const FindingRecord record = parseFindingRecord(db.records[static_cast<std::size_t>(finding - 1)]);
    const FindingLayout layout =
        layoutFinding(record, db.settings.lineWidth, referenceYear(db.index.referenceYears, record.referenceLetter));
    std::string text;
    // Slot 0 is passed over and the citation's slot ends the loop. Blank lines add nothing, so
    // lines "A ", "" and "B" join as "A B" with a single space.
    for (int n = 1; n < layout.citationSlot; ++n) {
        const std::string line = trimBlanks(layout.wrapLines[static_cast<std::size_t>(n)]);
        if (line.empty()) continue;
        if (!text.empty()) text += ' ';
        text += line;
    }
    std::string out = "<li><p>";
    appendDatabaseHtml(out, text);
    out += "</p><p class=\"cite\">";
    appendDatabaseHtml(out, trimBlanks(layout.wrapLines[static_cast<std::size_t>(layout.citationSlot)]));
    out += "</p></li>\n";
    return out;
}

std::string descriptorChoiceHtml(const DescriptorCatalogue& catalogue, int id) {
    // One name serves as the select's id, the label's target and the URL parameter, so it must
    // keep the "d5" form that parseSearchQuery recognises.
    const std::string name = "d" + std::to_string(id);
    std::string out = "<div class=\"choice\"><label for=\"" + name + "\">" + std::to_string(id) + ". ";
    appendDatabaseHtml(out, catalogue[id].name);
    out += " <span class=\"abbr\">(";
    appendDatabaseHtml(out, catalogue[id].abbr1);
    // The select stays open here; appendForm adds the options and closes both it and the div.
    out += ")</span></label>\n<select id=\"" + name + "\" name=\"" + name + "\">";
    return out;
}

}  // namespace quendar::web
