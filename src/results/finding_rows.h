// One finding as the output forms give it (its fields, year, citation line,
// descriptors and reference), and its CSV row and JSON value; the search's
// whole CSV and JSON forms.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "results/installed_database.h"
#include "results/output_formats.h"
#include "results/search_result.h"

namespace quendar {

// The citation text of each reference letter, from the references page.
using ReferenceCitations = std::map<unsigned char, std::string>;

// What the findings are written from: the index, the records 1 to N and
// the citations.
struct ListingSource {
    const DescriptorCatalogue& catalogue;
    const IndexFiles& db;
    const std::vector<std::string>& records;
    const ReferenceCitations& citations;
};

// One finding, its fields as the output forms give them.
struct ListedFinding {
    int number = 0;  // its record number in DBFIND.DAT
    FindingFields fields;
    std::optional<std::int16_t> year;
    std::string referenceCitation;  // empty when the references page does not give it
    std::string citation;           // the listing's citation line
    std::vector<int> descriptors;
};

// The citations of the references page, when it is the page build makes;
// none when the folder has no such page.
ReferenceCitations referenceCitations(const std::filesystem::path& folder);

// The findings (record numbers) whose id is `id`, or when none is, whose id
// is `id` in another case of its ASCII letters.
std::vector<int> findingsWithId(const std::vector<std::string>& records, std::string_view id);

// Finding f with everything the output forms give of it.
ListedFinding listedFinding(const ListingSource& source, int f);

// The listing's own citation line for a record, without the blanks that
// indent it on the screen.
std::string listingCitation(const IndexFiles& db, const std::string& record);

// "MATH, AGE 9": the first abbreviations of the ids.
std::string abbreviations(const DescriptorCatalogue& catalogue, const std::vector<int>& ids);

// The CSV head line of findings, CR LF ended.
extern const char* const findingsCsvHead;
// One CSV row of a finding, listed as `listedAs`.
void writeCsvRow(std::ostream& out, const DescriptorCatalogue& catalogue, int listedAs, const ListedFinding& l);

// The selection as JSON: each id, its abbreviation, whether it is excluded.
Json jsonSelection(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection);
// Database texts as a JSON array.
Json jsonWords(const std::vector<std::string>& words);
// One finding as JSON, listed as `listedAs`.
Json jsonFinding(const DescriptorCatalogue& catalogue, int listedAs, const ListedFinding& l);
// The findings as a JSON array, the first listed as `firstListed`.
Json jsonFindings(const ListingSource& source, const std::vector<int>& findings, int firstListed = 1);

// The search as CSV: the head, then a row a finding, numbered 1, 2, 3 ...
void writeSearchCsv(std::ostream& out, const ListingSource& source, const SearchResult& result);
// The search as one JSON document: terms, selection, words, count, findings.
void writeSearchJson(std::ostream& out, const ListingSource& source, std::string_view terms,
                     const SearchResult& result);

}  // namespace quendar
