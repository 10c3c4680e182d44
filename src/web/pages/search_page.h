// The search page: the form (the typed terms and a choice for each of the 37
// descriptors in their groups) and, once something was asked, the result:
// the count, the selection with its entry counts, the terms not understood,
// the downloads and one page of findings with their citations.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "web/pages/loaded_database.h"
#include "web/pages/page_search.h"
#include "web/pages/search_query.h"

namespace quendar::web {

// The groups the form shows the descriptors in: a heading and the range of ids.
struct DescriptorGroup {
    std::string_view name;
    int first;
    int last;
};
extern const std::array<DescriptorGroup, 11> descriptorGroups;

// The pages of results a search has (at least 1).
int resultPages(int count);

// The page's <title>: the search and its count ("12 findings for MATH, -AGE 9").
std::string searchTitle(const DescriptorCatalogue& catalogue, const PageSearch& search, int page);

// The whole page. `search` is the search run, or nullptr for the empty form.
std::string searchPageHtml(const LoadedDatabase& db, const SearchQuery& query, const PageSearch* search,
                           std::string_view styleHref);

}  // namespace quendar::web
