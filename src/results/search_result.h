// A search without the screen: the program's term parser and search test
// over the loaded index, so that a count here is the count Search Mode shows
// for the same typed line, and the plain facts around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"

namespace quendar {

struct SearchResult {
    std::vector<std::int16_t> selection;  // the signed ids the terms give
    std::vector<std::string> words;       // the words the texts must hold (code page 437)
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

}  // namespace quendar
