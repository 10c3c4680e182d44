// Searches without the screen: the selection comes from the program's own
// term parser and the matches from the program's own search test, so that a
// count here is the count Search Mode shows for the same line.
#include "search_command.h"

#include <algorithm>

#include "listing/finding_layout.h"
#include "output_formats.h"
#include "search/matcher.h"
#include "search/terms.h"
#include "text_fill.h"

namespace quendar::db {

namespace {

// The year of a finding's reference letter, if it has one.
std::optional<std::int16_t> yearOf(const IndexFiles& db, char letter) {
    // Where char is signed, a letter above 127 would widen to a negative number without this cast.
    return referenceYear(db.referenceYears, static_cast<unsigned char>(letter));
}

// The listing's own citation line for a record, without the blanks that
// indent it on the screen.
std::string citation(const IndexFiles& db, const std::string& record) {
    const FindingRecord r = parseFindingRecord(record);
    const std::string line =
        citationLine(r.findingId, r.referenceLetter, referenceYear(db.referenceYears, r.referenceLetter), r.pageCitation);
    // For a line of blanks find_first_not_of returns npos, and substr would throw for a start past
    // the end. The minimum turns that into the line's size, which gives an empty string.
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

// The descriptors of finding f by first abbreviation.
std::vector<std::string> descriptorNames(const DescriptorCatalogue& catalogue, const IndexFiles& db, int f) {
    std::vector<std::string> names;
    for (int d : descriptorsOf(db, f)) names.push_back(catalogue[d].abbr1);
    return names;
}

std::string jsonSelection(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection) {
    std::string out = "[";
    for (std::size_t i = 0; i < selection.size(); ++i) {
        // A negative entry marks an excluded descriptor, and its magnitude is the id: -12 is
        // looked up as 12 and written with "excluded" true. Using the signed value as the
        // catalogue index would miss the entry.
        const int id = selection[i] < 0 ? -selection[i] : selection[i];
        if (i > 0) out += ", ";
        out += "{\"id\": " + std::to_string(id) + ", \"abbr1\": " + jsonString(catalogue[id].abbr1) +
               ", \"excluded\": " + (selection[i] < 0 ? "true" : "false") + "}";
    }
    return out + "]";
}

// "12 findings for: MATH, -AGE 9", the head of the text forms.
std::string countLine(const DescriptorCatalogue& catalogue, const SearchResult& result) {
    // An empty selection gets its own wording, so that a search never evaluated is not mistaken
    // for one that matched nothing.
    if (result.selection.empty()) return "0 findings (the terms name no descriptor)";
    return std::to_string(result.count) + (result.count == 1 ? " finding for: " : " findings for: ") +
           selectionText(catalogue, result.selection);
}

}  // namespace

// The program's parser, then the program's search test over every finding.
SearchResult runSearch(const IndexFiles& db, const DescriptorCatalogue& catalogue, std::string_view terms) {
    SearchResult result;
    result.selection = parseDescriptorTerms(catalogue, maxDescriptors, terms);
    if (result.selection.empty()) return result;  // Search Mode evaluates nothing then
    // Findings are numbered from 1 and slot 0 stays unused, hence the one extra element;
    // matchFindings is told the capacity without it.
    std::vector<std::int16_t> numbers(static_cast<std::size_t>(maxFindings) + 1, 0);
    result.count = matchFindings(db.index, db.totalFindings, result.selection, numbers.data(), maxFindings);
    // The second bound keeps the copy inside the array even if the count exceeds the capacity.
    // With a count of 3, slots 1 to 3 are copied, so result.findings itself starts at index 0.
    for (int i = 1; i <= result.count && i <= maxFindings; ++i) result.findings.push_back(numbers[static_cast<std::size_t>(i)]);
    return result;
}

// Descriptor by descriptor over the matched findings.
std::vector<int> facetCounts(const IndexFiles& db, const SearchResult& result) {
    // Indexed by descriptor id, with slot 0 unused. A search without matches leaves every count at
    // zero, and writeFacets still prints those rows.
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
    // The test allows begin to equal the size, which happens after a trailing comma: "math,"
    // leaves begin at 5 with an empty last term. Empty terms use up a turn here too.
    for (int n = 0; n < maxTerms && begin <= terms.size(); ++n) {
        const std::size_t comma = terms.find(',', begin);
        const std::string_view term = terms.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        // A blank term is no mistake and is passed over. Any other term is unknown when the
        // parser, given it alone, selects nothing; within the whole line the parser's result would
        // not show which term failed.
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
        // The separator is written before every entry but the first, and the sign becomes a
        // leading "-": ids whose abbreviations are MATH and AGE 9, the second negative, give
        // "MATH, -AGE 9".
        if (!out.empty()) out += ", ";
        if (id < 0) out += "-";
        out += catalogue[id < 0 ? -id : id].abbr1;
    }
    return out;
}

// Text, CSV or JSON; `records` are the DBFIND.DAT records 1 to N.
void writeSearch(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue,
                 const IndexFiles& db, const std::vector<std::string>& records, std::string_view terms,
                 const SearchResult& result) {
    if (format == OutputFormat::Text) {
        out << countLine(catalogue, result) << "\n";
        for (int f : result.findings) {
            // Finding numbers start at 1 and the vector at 0, so finding 1 is records[0]. The
            // caller must pass records reaching at least the highest matched number.
            const std::string& record = records[static_cast<std::size_t>(f - 1)];
            out << "\n" << f << ". " << findingFields(record).text << "\n    " << citation(db, record) << "\n";
        }
    } else if (format == OutputFormat::Csv) {
        // The column order here must match the row written below. Rows end in CR LF, as RFC 4180
        // has it.
        out << "finding,id,reference,year,page,descriptors,text\r\n";
        for (int f : result.findings) {
            const FindingFields fields = findingFields(records[static_cast<std::size_t>(f - 1)]);
            const auto year = yearOf(db, fields.referenceLetter);
            std::string names;
            // Two or more names are joined by a comma, which makes csvField quote the whole list,
            // so it stays a single column.
            for (const std::string& n : descriptorNames(catalogue, db, f)) names += (names.empty() ? "" : ", ") + n;
            // A reference letter without a year leaves this column empty, where the JSON form
            // writes null.
            out << f << "," << csvField(fields.id) << "," << csvField(std::string(1, fields.referenceLetter)) << ","
                << (year ? std::to_string(*year) : "") << "," << csvField(fields.page) << "," << csvField(names) << ","
                << csvField(fields.text) << "\r\n";
        }
    } else {
        out << "{\n  \"terms\": " << jsonString(terms) << ",\n  \"selection\": " << jsonSelection(catalogue, result.selection)
            << ",\n  \"count\": " << result.count << ",\n  \"findings\": [";
        for (std::size_t i = 0; i < result.findings.size(); ++i) {
            const int f = result.findings[i];
            const FindingFields fields = findingFields(records[static_cast<std::size_t>(f - 1)]);
            const auto year = yearOf(db, fields.referenceLetter);
            std::string names;
            // Each name becomes a complete JSON literal here, so the list goes between the
            // brackets below without being escaped again.
            for (const std::string& n : descriptorNames(catalogue, db, f)) names += (names.empty() ? "" : ", ") + jsonString(n);
            // Writing the comma before every object but the first avoids a trailing comma, which
            // JSON does not allow.
            out << (i == 0 ? "\n" : ",\n") << "    {\"finding\": " << f << ", \"id\": " << jsonString(fields.id)
                << ", \"reference\": " << jsonString(std::string(1, fields.referenceLetter))
                << ", \"year\": " << (year ? std::to_string(*year) : "null") << ", \"page\": " << jsonString(fields.page)
                << ", \"descriptors\": [" << names << "], \"text\": " << jsonString(fields.text) << "}";
        }
        // Without findings the bracket closes on the same line as "[]"; otherwise the last object
        // still needs its line end first.
        out << (result.findings.empty() ? "]\n}\n" : "\n  ]\n}\n");
    }
}

// The count, then one row a descriptor in id order.
void writeFacets(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue,
                 const IndexFiles& db, std::string_view terms, const SearchResult& result) {
    const std::vector<int> counts = facetCounts(db, result);
    if (format == OutputFormat::Text) {
        out << countLine(catalogue, result) << "\n\n";
        out << " id  abbr 1      descriptor               findings\n";
        for (int d = 1; d <= maxDescriptors; ++d) {
            char line[96];
            // The field widths are minimums and add up to 51 characters with the line end, well
            // within the buffer. A longer name pushes the later columns right, and snprintf cuts
            // rather than overruns.
            std::snprintf(line, sizeof line, "%3d  %-10s  %-23s  %8d\n", d, catalogue[d].abbr1.c_str(),
                          catalogue[d].name.c_str(), counts[static_cast<std::size_t>(d)]);
            out << line;
        }
    } else if (format == OutputFormat::Csv) {
        // The last column repeats the search's count on every row, so each row can be turned into
        // a share by itself.
        out << "id,abbr1,name,findings,total\r\n";
        for (int d = 1; d <= maxDescriptors; ++d)
            out << d << "," << csvField(catalogue[d].abbr1) << "," << csvField(catalogue[d].name) << ","
                << counts[static_cast<std::size_t>(d)] << "," << result.count << "\r\n";
    } else {
        out << "{\n  \"terms\": " << jsonString(terms) << ",\n  \"selection\": " << jsonSelection(catalogue, result.selection)
            << ",\n  \"count\": " << result.count << ",\n  \"facets\": [";
        // The rows run over the descriptors and not the matches, so the list is filled even when
        // the count is 0 and needs no separate empty form.
        for (int d = 1; d <= maxDescriptors; ++d)
            out << (d == 1 ? "\n" : ",\n") << "    {\"id\": " << d << ", \"abbr1\": " << jsonString(catalogue[d].abbr1)
                << ", \"name\": " << jsonString(catalogue[d].name) << ", \"findings\": " << counts[static_cast<std::size_t>(d)]
                << "}";
        out << "\n  ]\n}\n";
    }
}

// Every input line is one search; a line end of CR LF counts as LF.
void countLines(std::istream& in, std::ostream& out, std::ostream& notes, const std::string& inputName,
                const DescriptorCatalogue& catalogue, const IndexFiles& db) {
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted as well, so the number in a note is the line's real place in the
        // input.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const std::string& term : unknownTerms(catalogue, line))
            notes << inputName << ":" << lineNumber << ": note: \"" << term << "\" names no descriptor and is left out\n";
        // Every input line yields exactly one output line, even when its terms name nothing, so
        // the nth count answers the nth line. Notes go to their own stream to keep that pairing.
        out << runSearch(db, catalogue, line).count << "\n";
    }
}

}  // namespace quendar::db
