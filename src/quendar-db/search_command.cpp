// Searches without the screen: the selection comes from the program's own
// term parser and the matches from the program's own search test, so that a
// count here is the count Search Mode shows for the same line.
#include "quendar-db/search_command.h"

#include <algorithm>
#include <optional>

#include "database/index_row.h"
#include "listing/finding_layout.h"
#include "results/output_formats.h"
#include "search/matcher.h"
#include "search/terms.h"
#include "results/text_encoding.h"
#include "results/text_fill.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

namespace {

// "12 findings for: MATH, -AGE 9", the head of the text forms.
std::string countLine(const DescriptorCatalogue& catalogue, std::string_view terms, const SearchResult& result) {
    const std::string findings = std::to_string(result.count) + (result.count == 1 ? " finding" : " findings");
    if (holdsNoTerm(terms) && result.words.empty()) return findings + " (no terms: every finding of the database)";
    if (result.selection.empty() && result.words.empty()) return "0 findings (the terms name no descriptor)";
    std::string what = selectionText(catalogue, result.selection);
    if (!result.words.empty()) {
        std::string words;
        for (const std::string& w : result.words) words += (words.empty() ? "" : " ") + w;
        what += (what.empty() ? "" : "; ") + std::string("text holding ") + visibleText(words);
    }
    return findings + " for: " + what;
}

// Upper case for the letters that have both cases in code page 437: ASCII,
// and the accented letters whose capital the code page holds.
std::string upperCase(std::string text) {
    static constexpr std::pair<unsigned char, unsigned char> accented[] = {
        {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (char& c : text) {
        // The byte is kept as it came, and both tests look at this copy, so a letter already
        // raised is not tested again. It is unsigned because the table's bytes lie above 0x7F,
        // where a plain char may be negative.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 'a' + 'A');
        for (const auto& [lower, upper] : accented)
            if (u == lower) c = static_cast<char>(upper);
    }
    return text;
}

// Bytes from 0x80 up all count as part of a word, so an accented letter does not split one.
// Blanks, hyphens, apostrophes and other ASCII signs do.
bool isWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

}  // namespace

// Every word of the text, split at anything that is no letter or digit.
std::vector<std::string> textWords(std::string_view text) {
    // "Self-esteem, age 9" gives SELF, ESTEEM, AGE and 9. The words come out in upper case, so
    // that a later comparison byte by byte ignores case. Several separators in a row make no empty
    // word.
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        if (isWordByte(static_cast<unsigned char>(ch))) {
            word.push_back(ch);
        } else if (!word.empty()) {
            words.push_back(upperCase(word));
            word.clear();
        }
    }
    // A text that ends in a word has no separator after it to close that word.
    if (!word.empty()) words.push_back(upperCase(word));
    return words;
}

// Terms are cut at commas, as the parser cuts them.
bool holdsNoTerm(std::string_view terms) { return terms.find_first_not_of(" ,") == std::string_view::npos; }

// The findings 1 to N, in the order the index holds them.
SearchResult everyFinding(const IndexFiles& db) {
    SearchResult result;
    for (int f = 1; f <= db.totalFindings; ++f) result.findings.push_back(f);
    result.count = db.totalFindings;
    return result;
}

// A finding stays when each asked-for word is one of its text's words.
void filterByText(SearchResult& result, const std::vector<std::string>& records,
                  const std::vector<std::string>& words) {
    result.words = words;
    if (words.empty()) return;
    const std::vector<int> candidates = result.findings;
    result.findings.clear();
    for (int f : candidates) {
        const std::vector<std::string> held = textWords(findingFields(records[static_cast<std::size_t>(f - 1)]).text);
        const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
            return std::find(held.begin(), held.end(), w) != held.end();
        });
        if (all) result.findings.push_back(f);
    }
    result.count = static_cast<int>(result.findings.size());
}

// Text, CSV or JSON.
void writeSearch(std::ostream& out, OutputFormat format, const ListingSource& source, std::string_view terms,
                 const SearchResult& result) {
    if (format == OutputFormat::Text) {
        out << countLine(source.catalogue, terms, result) << "\n";
        for (std::size_t i = 0; i < result.findings.size(); ++i) {
            const ListedFinding l = listedFinding(source, result.findings[i]);
            out << "\n"
                << i + 1 << ". " << visibleText(l.fields.id) << "  " << visibleText(l.fields.text) << "\n    "
                << visibleText(l.citation) << "\n";
        }
    } else if (format == OutputFormat::Csv) {
        writeSearchCsv(out, source, result);
    } else {
        writeSearchJson(out, source, terms, result);
    }
}

// Each finding in full; the ids not found are named at the end.
void writeShow(std::ostream& out, OutputFormat format, const ListingSource& source, const std::vector<int>& findings,
               const std::vector<std::string>& missing) {
    if (format == OutputFormat::Text) {
        for (std::size_t i = 0; i < findings.size(); ++i) {
            const ListedFinding l = listedFinding(source, findings[i]);
            out << (i > 0 ? "\n" : "") << visibleText(l.fields.id) << " (finding " << l.number << ")\n"
                << "  " << visibleText(l.fields.text) << "\n"
                << "  " << visibleText(l.citation) << "\n"
                << "  descriptors: " << visibleText(abbreviations(source.catalogue, l.descriptors)) << "\n"
                << "  reference " << visibleText(std::string(1, l.fields.referenceLetter)) << ", "
                << (l.year ? std::to_string(*l.year) : std::string("no year")) << ": "
                << (l.referenceCitation.empty() ? std::string("(no citation on the references page)")
                                                : visibleText(l.referenceCitation))
                << "\n";
        }
    } else if (format == OutputFormat::Csv) {
        out << findingsCsvHead;
        for (std::size_t i = 0; i < findings.size(); ++i)
            writeCsvRow(out, source.catalogue, static_cast<int>(i) + 1, listedFinding(source, findings[i]));
    } else {
        writeJson(out, {{"findings", jsonFindings(source, findings)}, {"missing", jsonWords(missing)}});
    }
}

// The count, then one row a descriptor in id order.
void writeFacets(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue, const IndexFiles& db,
                 std::string_view terms, const SearchResult& result) {
    const std::vector<int> counts = facetCounts(db, result);
    if (format == OutputFormat::Text) {
        out << countLine(catalogue, terms, result) << "\n\n";
        out << " id  abbr 1      descriptor               findings\n";
        for (int d = 1; d <= maxDescriptors; ++d) {
            char line[96];
            std::snprintf(line, sizeof line, "%3d  %-10s  %-23s  %8d\n", d, catalogue[d].abbr1.c_str(),
                          catalogue[d].name.c_str(), counts[static_cast<std::size_t>(d)]);
            out << line;
        }
    } else if (format == OutputFormat::Csv) {
        out << "descriptor_id,abbr1,name,findings,total\r\n";
        for (int d = 1; d <= maxDescriptors; ++d)
            out << d << "," << csvField(catalogue[d].abbr1) << "," << csvField(catalogue[d].name) << ","
                << counts[static_cast<std::size_t>(d)] << "," << result.count << "\r\n";
    } else {
        Json facets = Json::array();
        for (int d = 1; d <= maxDescriptors; ++d)
            facets.push_back({{"descriptor_id", d},
                              {"abbr1", jsonText(catalogue[d].abbr1)},
                              {"name", jsonText(catalogue[d].name)},
                              {"findings", counts[static_cast<std::size_t>(d)]}});
        writeJson(out, {{"terms", jsonText(terms)},
                        {"selection", jsonSelection(catalogue, result.selection)},
                        {"count", result.count},
                        {"facets", std::move(facets)}});
    }
}

// One line of at most `max` bytes into `line`; false at the end of the
// input. A longer line sets `tooLong` and is read no further.
bool readBoundedLine(std::streambuf& in, std::string& line, std::size_t max, bool& tooLong) {
    // Reads byte by byte from the buffer, so that an endless line cannot fill the memory, as it
    // could with getline.
    line.clear();
    tooLong = false;
    for (;;) {
        const int c = in.sbumpc();
        // A last line without a line end still counts; the next call then finds the end with
        // nothing read and gives false.
        if (c == std::char_traits<char>::eof()) return !line.empty();
        if (c == '\n') return true;
        // The line end is tested first, so a line of exactly max bytes is whole and only one more
        // byte makes it too long.
        if (line.size() == max) {
            tooLong = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

// Every input line is one search; a line end of CR LF counts as LF. The
// JSON document is written as it goes, an element of "searches" a line.
bool countLines(std::istream& in, std::ostream& out, std::ostream& notes, const std::string& inputName,
                const DescriptorCatalogue& catalogue, const IndexFiles& db, bool json,
                const std::function<void()>& inputEnded) {
    constexpr int maxNotes = 100;
    std::string line;
    int lineNumber = 0, unknown = 0;
    bool tooLong = false;
    if (json) out << "{\n  \"searches\": [";
    while (readBoundedLine(*in.rdbuf(), line, maxSearchLineBytes + 1, tooLong)) {  // + 1: the CR of a CR LF
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (tooLong || line.size() > maxSearchLineBytes) {
            out.flush();
            throw ToolError(visiblePath(inputName) + ":" + std::to_string(lineNumber) + ": the line is longer than " +
                            std::to_string(maxSearchLineBytes) + " bytes; no search is read from it or after it");
        }
        line = utf8ToCp437(line).bytes;  // typed as UTF-8, matched in the database's character set
        const std::vector<std::string> unknownHere = unknownTerms(catalogue, line);
        for (const std::string& term : unknownHere)
            if (++unknown <= maxNotes)
                notes << visiblePath(inputName) << ":" << lineNumber << ": "
                      << visibleText(quotedInput(trimBlanks(term)))
                      << " names no descriptor; the search leaves it out\n";
        const SearchResult result = runSearch(db, catalogue, line);
        if (!json) {
            out << result.count << "\n";
            continue;
        }
        std::vector<std::string> named;
        for (const std::string& term : unknownHere) named.push_back(trimBlanks(term));
        const Json search = {{"line", lineNumber},
                             {"terms", jsonText(line)},
                             {"selection", jsonSelection(catalogue, result.selection)},
                             {"unknown_terms", jsonWords(named)},
                             {"count", result.count}};
        out << (lineNumber > 1 ? ",\n    " : "\n    ") << jsonAtDepth(search, 2);
    }
    if (inputEnded) inputEnded();
    if (json) out << (lineNumber > 0 ? "\n  ]\n}\n" : "]\n}\n");
    if (unknown > maxNotes)
        notes << "quendar-db: " << unknown - maxNotes << " more terms that name no descriptor, not shown\n";
    return unknown == 0;
}

}  // namespace quendar::db
