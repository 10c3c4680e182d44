// The page's search: the form's line through the program's parser.
#include "web/pages/page_search.h"

#include <cstdlib>

#include "results/text_encoding.h"
#include "results/text_fill.h"

namespace quendar::web {

std::variant<PageSearch, QueryProblem> runPageSearch(const LoadedDatabase& db, const SearchQuery& query) {
    const Cp437Text line = utf8ToCp437(typedLine(query));
    if (line.problem) return QueryProblem{"terms", line.problem->message};
    PageSearch s;
    s.line = line.bytes;
    s.asked = !trimBlanks(s.line).empty();
    s.result = runSearch(db.index, db.catalogue, s.line);
    s.unknown = unknownTerms(db.catalogue, s.line);
    for (std::string& t : s.unknown) t = trimBlanks(t);
    return s;
}

// The entry count as number text without its sign position's blank.
std::string selectionWithEntries(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection) {
    std::string out;
    for (std::int16_t id : selection) {
        const Descriptor& d = catalogue[std::abs(id)];
        if (!out.empty()) out += ",  ";
        out += (id < 0 ? "-" : "") + d.abbr1 + "(" + std::to_string(d.entries) + ")";
    }
    return out;
}

}  // namespace quendar::web
