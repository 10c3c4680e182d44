// quendar-db search, show and count: the program's term parser and search
// test over an installed database, without the screen, and the findings
// written out as text, CSV or JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "results/finding_rows.h"
#include "results/installed_database.h"
#include "results/search_result.h"
#include "search/catalogue.h"

namespace quendar::db {

enum class OutputFormat { Text, Csv, Json };

// The words of a text: runs of letters and digits (code page 437 letters
// included), upper-cased.
std::vector<std::string> textWords(std::string_view text);

// Whether the terms hold no term at all: nothing but blanks and commas.
bool holdsNoTerm(std::string_view terms);

// Every finding of the database, as search and --facets take an empty term
// list: an export of the whole database. (Search Mode, and count with it,
// evaluate nothing for an empty selection and show 0.)
SearchResult everyFinding(const IndexFiles& db);

// Keeps the findings of `result` whose text holds every one of `words` as a
// whole word, whatever its case.
void filterByText(SearchResult& result, const std::vector<std::string>& records, const std::vector<std::string>& words);

// The search written out: the count and the findings, numbered 1, 2, 3 ...
// as the listing numbers them, with their citations.
void writeSearch(std::ostream& out, OutputFormat format, const ListingSource& source, std::string_view terms,
                 const SearchResult& result);

// The findings of the given numbers with their text, citation, descriptors
// and full reference; `missing` are the asked-for ids that no finding has.
void writeShow(std::ostream& out, OutputFormat format, const ListingSource& source, const std::vector<int>& findings,
               const std::vector<std::string>& missing);

// The count and the facet counts of the 37 descriptors.
void writeFacets(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue, const IndexFiles& db,
                 std::string_view terms, const SearchResult& result);

// The longest line count reads: far longer than any search Search Mode takes.
constexpr std::size_t maxSearchLineBytes = 4096;

// One search a line in, one count a line out; each term that names no
// descriptor is named on `notes` with its line (at most 100 of them, then
// how many more). Returns whether every term named one. A line longer than
// maxSearchLineBytes is a ToolError that ends the run there.
//
// With `json`, the output is one JSON document, written a line at a time:
// {"searches": [{"line", "terms", "selection", "unknown_terms", "count"}, ...]}.
// `inputEnded` is called at the end of the input, before the document is
// closed, and throws when the input failed; a document cut short by an
// error is left unclosed, so that it never parses as a whole one.
bool countLines(std::istream& in, std::ostream& out, std::ostream& notes, const std::string& inputName,
                const DescriptorCatalogue& catalogue, const IndexFiles& db, bool json = false,
                const std::function<void()>& inputEnded = {});

}  // namespace quendar::db
