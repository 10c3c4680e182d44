// Searches without the screen: the selection comes from the program's own
// term parser and the matches from the program's own search test, so that a
// count here is the count Search Mode shows for the same line.
#include "search_command.h"

#include <algorithm>
#include <optional>

#include "database/index_row.h"
#include "listing/finding_layout.h"
#include "output_formats.h"
#include "search/matcher.h"
#include "search/terms.h"
#include "text_encoding.h"
#include "text_fill.h"
#include "tool_files.h"

namespace quendar::db {

namespace {

// The listing's own citation line for a record, without the blanks that
// indent it on the screen.
std::string citation(const IndexFiles& db, const std::string& record) {
    const FindingRecord r = parseFindingRecord(record);
    const std::string line = citationLine(r.findingId, r.referenceLetter,
                                          referenceYear(db.referenceYears, r.referenceLetter), r.pageCitation);
    // A line of blanks alone makes find_first_not_of give npos, at which substr would throw; the
    // smaller of the two is then the line's size, and the result is empty.
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

// One finding, its fields as the output forms give them.
struct ListedFinding {
    int number = 0;  // its record number in DBFIND.DAT
    FindingFields fields;
    // Nothing when the database has no year for the letter; the CSV field is then empty, the JSON
    // value null and the text "no year".
    std::optional<std::int16_t> year;
    std::string referenceCitation;  // empty when the references page does not give it
    std::string citation;           // the listing's citation line
    std::vector<int> descriptors;
};

// Gathers in one place what the text, CSV and JSON forms show, so that they agree. Finding numbers
// begin at 1 and the records at index 0: finding 1 is records[0]. The number is not checked here,
// so f must lie between 1 and the number of records.
ListedFinding listed(const ListingSource& source, int f) {
    ListedFinding l;
    l.number = f;
    const std::string& record = source.records[static_cast<std::size_t>(f - 1)];
    l.fields = findingFields(record);
    // A plain char may be negative from 0x80 up; the lookups get the byte's value, 0 to 255.
    const auto letter = static_cast<unsigned char>(l.fields.referenceLetter);
    l.year = referenceYear(source.db.referenceYears, letter);
    if (auto it = source.citations.find(letter); it != source.citations.end()) l.referenceCitation = it->second;
    l.citation = citation(source.db, record);
    l.descriptors = descriptorsOf(source.db, f);
    return l;
}

// The ids index the catalogue directly, so each must be a descriptor id. Two or more names put a
// comma in the result, which makes csvField quote it, so the list stays one CSV column.
std::string abbreviations(const DescriptorCatalogue& catalogue, const std::vector<int>& ids) {
    std::string out;
    for (int d : ids) out += (out.empty() ? "" : ", ") + catalogue[d].abbr1;
    return out;
}

// A selection holds its excluded descriptors as negative ids. Here the sign becomes a member of
// its own: -9 gives descriptor_id 9 with excluded true, and 9 gives the same id with excluded
// false.
Json jsonSelection(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection) {
    Json out = Json::array();
    for (std::int16_t signedId : selection) {
        const int id = signedId < 0 ? -signedId : signedId;
        out.push_back({{"descriptor_id", id}, {"abbr1", jsonText(catalogue[id].abbr1)}, {"excluded", signedId < 0}});
    }
    return out;
}

// Starting from an array makes an empty list come out as [] and not as null. The words are code
// page 437 bytes, so each goes through jsonText.
Json jsonWords(const std::vector<std::string>& words) {
    Json out = Json::array();
    for (const std::string& w : words) out.push_back(jsonText(w));
    return out;
}

// "12 findings for: MATH, -AGE 9", the head of the text forms.
std::string countLine(const DescriptorCatalogue& catalogue, const SearchResult& result) {
    // A search by words alone also has an empty selection, so only when both are empty did the
    // terms name nothing.
    if (result.selection.empty() && result.words.empty()) return "0 findings (the terms name no descriptor)";
    std::string what = selectionText(catalogue, result.selection);
    if (!result.words.empty()) {
        std::string words;
        for (const std::string& w : result.words) words += (words.empty() ? "" : " ") + w;
        // With descriptors and words both, the head reads like "12 findings for: MATH; text
        // holding WATER"; with words alone the part before the semicolon, and the semicolon, fall
        // away.
        what += (what.empty() ? "" : "; ") + std::string("text holding ") + visibleText(words);
    }
    return std::to_string(result.count) + (result.count == 1 ? " finding for: " : " findings for: ") + what;
}

// The columns stand in the order writeCsvRow writes them, and both searches and shown findings use
// this head, so a column added or moved here must be added or moved there too.
const char* csvHead = "listed,record,finding_id,reference_letter,reference_year,reference,page,descriptor_ids,descriptors,text\r\n";

// Writes one row under csvHead. The ids are joined by blanks, as in "3 17", so that their column
// needs no quoting; texts from the database go through csvField. A finding without a year leaves
// its field empty, which keeps the later columns in place.
void writeCsvRow(std::ostream& out, const DescriptorCatalogue& catalogue, int listedAs, const ListedFinding& l) {
    std::string ids;
    for (int d : l.descriptors) ids += (ids.empty() ? "" : " ") + std::to_string(d);
    out << listedAs << "," << l.number << "," << csvField(l.fields.id) << ","
        << csvField(std::string(1, l.fields.referenceLetter)) << "," << (l.year ? std::to_string(*l.year) : "") << ","
        << csvField(l.referenceCitation) << "," << csvField(l.fields.page) << "," << ids << ","
        << csvField(abbreviations(catalogue, l.descriptors)) << "," << csvField(l.fields.text) << "\r\n";
}

// The members appear in the output in the order given here, since Json is the ordered kind. A year
// or citation that is not known is null, so a reader can tell it from a real value, and its member
// is still there.
Json jsonFinding(const DescriptorCatalogue& catalogue, int listedAs, const ListedFinding& l) {
    Json descriptors = Json::array();
    for (int d : l.descriptors) descriptors.push_back({{"descriptor_id", d}, {"abbr1", jsonText(catalogue[d].abbr1)}});
    Json reference = {{"letter", jsonText(std::string(1, l.fields.referenceLetter))},
                      {"year", l.year ? Json(*l.year) : Json(nullptr)},
                      {"citation", l.referenceCitation.empty() ? Json(nullptr) : jsonText(l.referenceCitation)}};
    return {{"listed", listedAs},
            {"record", l.number},
            {"finding_id", jsonText(l.fields.id)},
            {"reference", std::move(reference)},
            {"page", jsonText(l.fields.page)},
            {"citation", jsonText(l.citation)},
            {"descriptors", std::move(descriptors)},
            {"text", jsonText(l.fields.text)}};
}

// The findings as a JSON array.
Json jsonFindings(const ListingSource& source, const std::vector<int>& findings) {
    Json out = Json::array();
    for (std::size_t i = 0; i < findings.size(); ++i)
        out.push_back(jsonFinding(source.catalogue, static_cast<int>(i) + 1, listed(source, findings[i])));
    return out;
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

// The program's parser, then the program's search test over every finding.
SearchResult runSearch(const IndexFiles& db, const DescriptorCatalogue& catalogue, std::string_view terms) {
    SearchResult result;
    result.selection = parseDescriptorTerms(catalogue, maxDescriptors, terms);
    if (result.selection.empty()) return result;  // Search Mode evaluates nothing then
    // The matches are read from index 1 on, so the array has one place more than the most findings
    // there can be, and place 0 stays unused.
    std::vector<std::int16_t> numbers(static_cast<std::size_t>(maxFindings) + 1, 0);
    result.count = matchFindings(db.index, db.totalFindings, result.selection, numbers.data(), maxFindings);
    // The second bound keeps the reading inside the array whatever count comes back.
    for (int i = 1; i <= result.count && i <= maxFindings; ++i) result.findings.push_back(numbers[static_cast<std::size_t>(i)]);
    return result;
}

// Descriptor by descriptor over the matched findings.
std::vector<int> facetCounts(const IndexFiles& db, const SearchResult& result) {
    // Indexed by descriptor id, with place 0 unused. It counts over result.findings, so after
    // filterByText only the findings that stayed are counted. A finding adds one to each
    // descriptor it carries, so the counts together can exceed the number of findings.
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
    // Blank terms use up one of the places too. After a closing comma begin equals the size, where
    // substr still gives an empty term; the <= lets that through. "MATH,,XYZ" is tried as "MATH",
    // "" and "XYZ".
    for (int n = 0; n < maxTerms && begin <= terms.size(); ++n) {
        const std::size_t comma = terms.find(',', begin);
        const std::string_view term = terms.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        // A blank term is no mistake and is passed over. The others are reported as typed, blanks
        // included, so a caller that shows them trims them itself.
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
        // The sign only marks the exclusion; the catalogue is indexed by the id without it.
        if (id < 0) out += "-";
        out += catalogue[id < 0 ? -id : id].abbr1;
    }
    return out;
}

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

// A finding stays when each asked-for word is one of its text's words.
void filterByText(SearchResult& result, const IndexFiles& db, const std::vector<std::string>& records,
                  const std::vector<std::string>& words) {
    // Kept in the result even when nothing matches, since the head line and the JSON form name the
    // words.
    result.words = words;
    if (words.empty()) return;
    std::vector<int> candidates = result.findings;
    // Without descriptors nothing has been matched yet, so every finding of the database is a
    // candidate; otherwise the words only narrow the matches the search gave.
    if (result.selection.empty())
        for (int f = 1; f <= db.totalFindings; ++f) candidates.push_back(f);
    result.findings.clear();
    for (int f : candidates) {
        // Needs a record for each candidate, so without a selection the records must reach up to
        // totalFindings.
        const std::vector<std::string> held = textWords(findingFields(records[static_cast<std::size_t>(f - 1)]).text);
        // Whole words are compared, so MATH is not found in MATHEMATICS. The asked-for words must
        // be in upper case already, as textWords gives them.
        const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
            return std::find(held.begin(), held.end(), w) != held.end();
        });
        if (all) result.findings.push_back(f);
    }
    // The count must follow the list, as the outputs print the one and go through the other.
    result.count = static_cast<int>(result.findings.size());
}

// Text, CSV or JSON.
void writeSearch(std::ostream& out, OutputFormat format, const ListingSource& source, std::string_view terms,
                 const SearchResult& result) {
    // The findings are numbered from 1 in result order in all three forms, beside their record
    // number in CSV and JSON. Each is looked up just before it is written in the text and CSV
    // forms, while JSON builds the whole document first.
    if (format == OutputFormat::Text) {
        out << countLine(source.catalogue, result) << "\n";
        for (std::size_t i = 0; i < result.findings.size(); ++i) {
            const ListedFinding l = listed(source, result.findings[i]);
            out << "\n" << i + 1 << ". " << visibleText(l.fields.id) << "  " << visibleText(l.fields.text) << "\n    "
                << visibleText(l.citation) << "\n";
        }
    } else if (format == OutputFormat::Csv) {
        out << csvHead;
        for (std::size_t i = 0; i < result.findings.size(); ++i)
            writeCsvRow(out, source.catalogue, static_cast<int>(i) + 1, listed(source, result.findings[i]));
    } else {
        writeJson(out, {{"terms", jsonText(terms)},
                        {"selection", jsonSelection(source.catalogue, result.selection)},
                        {"words", jsonWords(result.words)},
                        {"count", result.count},
                        {"findings", jsonFindings(source, result.findings)}});
    }
}

// Each finding in full; the ids not found are named at the end.
void writeShow(std::ostream& out, OutputFormat format, const ListingSource& source, const std::vector<int>& findings,
               const std::vector<std::string>& missing) {
    if (format == OutputFormat::Text) {
        for (std::size_t i = 0; i < findings.size(); ++i) {
            const ListedFinding l = listed(source, findings[i]);
            // The empty line goes before each finding but the first, so none is left at the end.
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
        out << csvHead;
        for (std::size_t i = 0; i < findings.size(); ++i)
            writeCsvRow(out, source.catalogue, static_cast<int>(i) + 1, listed(source, findings[i]));
    } else {
        // Only this form carries the missing ids; the text and CSV forms hold the findings alone.
        writeJson(out, {{"findings", jsonFindings(source, findings)}, {"missing", jsonWords(missing)}});
    }
}

// The count, then one row a descriptor in id order.
void writeFacets(std::ostream& out, OutputFormat format, const DescriptorCatalogue& catalogue,
                 const IndexFiles& db, std::string_view terms, const SearchResult& result) {
    const std::vector<int> counts = facetCounts(db, result);
    if (format == OutputFormat::Text) {
        out << countLine(catalogue, result) << "\n\n";
        out << " id  abbr 1      descriptor               findings\n";
        // Descriptors with no finding get a row too, so each output has the same ids whatever the
        // search.
        for (int d = 1; d <= maxDescriptors; ++d) {
            // The widths are minimums that line up with the head above: 50 characters and the line
            // end when the names fit. Longer names widen the row, and snprintf writes at most 95
            // characters and the closing zero.
            char line[96];
            std::snprintf(line, sizeof line, "%3d  %-10s  %-23s  %8d\n", d, catalogue[d].abbr1.c_str(),
                          catalogue[d].name.c_str(), counts[static_cast<std::size_t>(d)]);
            out << line;
        }
    } else if (format == OutputFormat::Csv) {
        out << "descriptor_id,abbr1,name,findings,total\r\n";
        // The total repeats on each row, so that a row can be read alone.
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

// Every input line is one search; a line end of CR LF counts as LF.
bool countLines(std::istream& in, std::ostream& out, std::ostream& notes, const std::string& inputName,
                const DescriptorCatalogue& catalogue, const IndexFiles& db) {
    constexpr int maxNotes = 100;
    std::string line;
    int lineNumber = 0, unknown = 0;
    bool tooLong = false;
    while (readBoundedLine(*in.rdbuf(), line, maxSearchLineBytes + 1, tooLong)) {  // + 1: the CR of a CR LF
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The extra byte allowed in reading is meant for the CR alone. A line at the limit with CR
        // LF is back at the limit once the CR is gone and passes; one byte more without a CR was
        // read whole and is stopped here.
        if (tooLong || line.size() > maxSearchLineBytes) {
            // The counts of the earlier lines go out before the error is reported.
            out.flush();
            throw ToolError(visiblePath(inputName) + ":" + std::to_string(lineNumber) + ": the line is longer than " +
                            std::to_string(maxSearchLineBytes) + " bytes; no search is read from it or after it");
        }
        line = utf8ToCp437(line).bytes;  // typed as UTF-8, matched in the database's character set
        for (const std::string& term : unknownTerms(catalogue, line))
            if (++unknown <= maxNotes)
                notes << visiblePath(inputName) << ":" << lineNumber << ": " << visibleText(quotedInput(trimBlanks(term)))
                      << " names no descriptor; the search leaves it out\n";
        // An empty line or one with unknown terms gets its count too, so output line n belongs to
        // input line n.
        out << runSearch(db, catalogue, line).count << "\n";
    }
    if (unknown > maxNotes)
        notes << "quendar-db: " << unknown - maxNotes << " more terms that name no descriptor, not shown\n";
    // False tells the caller that some term was unknown, though every count has been written.
    return unknown == 0;
}

}  // namespace quendar::db
