// quendar-db search, show and count: the program's term parser and search
// test over an installed database, without the screen, and the findings
// written out as text, CSV or JSON.
#pragma once

#include <cstdint>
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

// Keeps the findings whose text holds every one of `words` as a whole word,
// whatever its case. With no descriptor terms every finding is a candidate.
void filterByText(SearchResult& result, const IndexFiles& db, const std::vector<std::string>& records,
                  const std::vector<std::string>& words);

// The search written out: the count and the findings, numbered 1, 2, 3 ...
// as the listing numbers them, with their citations.
void writeSearch(std::ostream& out, OutputFormat format, const ListingSource& source, std::string_view terms,
                 const SearchResult& result);

// The findings of the given numbers with their text, citation, descriptors
// and full reference; `missing` are the asked-for ids that no finding has.
void writeShow(std::ostream& out, OutputFormat format, const ListingSource& source, const std::vector<int>& findings,
               const std::vector<std::string>& missing);

// The count and the facet counts of the 37 descriptors.
void writeFacets(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue,
                 const IndexFiles& db, std::string_view terms, const SearchResult& result);

// The longest line count reads: far longer than any search Search Mode takes.
constexpr std::size_t maxSearchLineBytes = 4096;

// One search a line in, one count a line out; each term that names no
// descriptor is named on `notes` with its line (at most 100 of them, then
// how many more). Returns whether every term named one. A line longer than
// maxSearchLineBytes is a ToolError that ends the run there.
bool countLines(std::istream& in, std::ostream& out, std::ostream& notes, const std::string& inputName,
                const DescriptorCatalogue& catalogue, const IndexFiles& db);

}  // namespace quendar::db
