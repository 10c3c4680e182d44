// One search of the pages and the API, run by the program's own parser and
// search test (through the results library): the typed line, the result
// with every match, and the terms that named no descriptor.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "results/search_result.h"
#include "web/pages/loaded_database.h"
#include "web/pages/search_query.h"

namespace quendar::web {

struct PageSearch {
    std::string line;                  // the typed line, code page 437
    SearchResult result;               // all matches, ascending
    std::vector<std::string> unknown;  // terms that name no descriptor (code page 437, as typed)
    bool asked = false;                // whether the line holds anything at all
};

// A line that cannot be given to the program (a character it cannot show)
// is a problem of "terms".
std::variant<PageSearch, QueryProblem> runPageSearch(const LoadedDatabase& db, const SearchQuery& query);

// "MATH(120),  -AGE 9(80)": the selection with each descriptor's entry
// count, as Search Mode shows it below its result line.
std::string selectionWithEntries(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection);

}  // namespace quendar::web
