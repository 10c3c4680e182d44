// quendar-db search and count: the program's term parser and search test
// over an installed database, without the screen.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "installed_database.h"
#include "search/catalogue.h"

namespace quendar::db {

enum class OutputFormat { Text, Csv, Json };

struct SearchResult {
    std::vector<std::int16_t> selection;  // the signed ids the terms give
    int count = 0;                        // every match (0 for an empty selection, as Search Mode shows it)
    std::vector<int> findings;            // all matching finding numbers, ascending
};

// Parses the terms as Search Mode does and evaluates them over the index.
SearchResult runSearch(const IndexFiles& db, const DescriptorCatalogue& catalogue, std::string_view terms);

// How many of the matched findings carry each descriptor: element d for descriptor d.
std::vector<int> facetCounts(const IndexFiles& db, const SearchResult& result);

// The terms that name no descriptor (the program drops them without a word).
std::vector<std::string> unknownTerms(const DescriptorCatalogue& catalogue, std::string_view terms);

// "MATH, -AGE 9": the selection by first abbreviation.
std::string selectionText(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection);

// The search written out: the count and the findings with their citations.
void writeSearch(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue,
                 const IndexFiles& db, const std::vector<std::string>& records, std::string_view terms,
                 const SearchResult& result);

// The count and the facet counts of the 37 descriptors.
void writeFacets(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue,
                 const IndexFiles& db, std::string_view terms, const SearchResult& result);

// One search a line in, one count a line out; notes on unknown terms to `notes`.
void countLines(std::istream& in, std::ostream& out, std::ostream& notes, const std::string& inputName,
                const DescriptorCatalogue& catalogue, const IndexFiles& db);

}  // namespace quendar::db
