// The database's texts as the search page shows them, made once when the
// database is read rather than at every request: each finding's list item
// (its text joined from the lines the listing wraps it into, and its
// citation line) and each descriptor's labelled choice in the form, up to
// its options. A search page puts together the items of its findings and
// the choices of its form, with the options its search has chosen.
#pragma once

#include <string>

#include "web/pages/loaded_database.h"

namespace quendar::web {

// "<li><p>TEXT</p><p class=\"cite\">(ID: ...)</p></li>\n" for finding
// `finding` (1 to the database's count).
std::string findingItemHtml(const LoadedDatabase& db, int finding);

// "<div class=\"choice\"><label for=\"d5\">5. Mathematics <span
// class=\"abbr\">(MATH)</span></label>\n<select id=\"d5\" name=\"d5\">" for
// descriptor `id`.
std::string descriptorChoiceHtml(const DescriptorCatalogue& catalogue, int id);

}  // namespace quendar::web
