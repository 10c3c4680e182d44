// The program's parser, then the program's search test over every finding;
// nothing here decides what matches.
#include "results/search_result.h"

#include "database/index_row.h"
#include "results/text_fill.h"
#include "search/matcher.h"
#include "search/terms.h"

namespace quendar {

// The program's parser, then the program's search test over every finding.
SearchResult runSearch(const IndexFiles& db, const DescriptorCatalogue& catalogue, std::string_view terms) {
    SearchResult result;
    result.selection = parseDescriptorTerms(catalogue, maxDescriptors, terms);
    if (result.selection.empty()) return result;  // Search Mode evaluates nothing then
    std::vector<std::int16_t> numbers(static_cast<std::size_t>(maxFindings) + 1, 0);
    result.count = matchFindings(db.index, db.totalFindings, result.selection, numbers.data(), maxFindings);
    for (int i = 1; i <= result.count && i <= maxFindings; ++i)
        result.findings.push_back(numbers[static_cast<std::size_t>(i)]);
    return result;
}

// Descriptor by descriptor over the matched findings.
std::vector<int> facetCounts(const IndexFiles& db, const SearchResult& result) {
    std::vector<int> counts(static_cast<std::size_t>(maxDescriptors) + 1, 0);
    for (int f : result.findings)
        for (int d = 1; d <= maxDescriptors; ++d)
            if (hasDescriptor(db.index, f, d)) ++counts[static_cast<std::size_t>(d)];
    return counts;
}

// Each comma-separated term (at most the 20 the parser reads) tried alone.
std::vector<std::string> unknownTerms(const DescriptorCatalogue& catalogue, std::string_view terms) {
    std::vector<std::string> unknown;
    std::size_t begin = 0;
    for (int n = 0; n < maxTerms && begin <= terms.size(); ++n) {
        const std::size_t comma = terms.find(',', begin);
        const std::string_view term =
            terms.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        if (!trimBlanks(term).empty() && parseDescriptorTerms(catalogue, maxDescriptors, term).empty())
            unknown.emplace_back(term);
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    return unknown;
}

// Comma-separated first abbreviations, "-" before the excluded ones.
std::string selectionText(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection) {
    std::string out;
    for (std::int16_t id : selection) {
        if (!out.empty()) out += ", ";
        if (id < 0) out += "-";
        out += catalogue[id < 0 ? -id : id].abbr1;
    }
    return out;
}

}  // namespace quendar
