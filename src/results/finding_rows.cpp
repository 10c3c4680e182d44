// The findings' fields for the CSV and JSON forms, taken from the record
// through the listing's own citation rule.
#include "results/finding_rows.h"

#include <algorithm>

#include "listing/finding_layout.h"
#include "results/data_files.h"
#include "results/text_encoding.h"

namespace quendar {

// A references page read back into its citations; a folder without one, or
// with a page made by hand, gives none.
ReferenceCitations referenceCitations(const std::filesystem::path& folder) {
    ReferenceCitations citations;
    constexpr std::size_t maxReferencesPageBytes = 1 << 20;  // a references page is a few kilobytes
    try {
        const std::optional<FileStart> start = readFileStart(folder / pageFileName("HG"), 0);
        if (!start || start->size > maxReferencesPageBytes) return citations;
        if (const auto references = readReferencesPage(pageLinesOf(folder, pageFileName("HG"))))
            for (const SourceReference& ref : *references)
                citations[static_cast<unsigned char>(ref.letter)] = ref.citation;
    } catch (const DataError&) {
        // No references page to read: the findings are shown without citations.
    }
    return citations;
}

std::string listingCitation(const IndexFiles& db, const std::string& record) {
    const FindingRecord r = parseFindingRecord(record);
    const std::string line = citationLine(r.findingId, r.referenceLetter,
                                          referenceYear(db.referenceYears, r.referenceLetter), r.pageCitation);
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

namespace {

// An identifier as the user may type it: ASCII letters in either case.
std::string idKey(std::string id) {
    for (char& c : id)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return id;
}

}  // namespace

// The findings of exactly this id; when there are none, those of the same
// id in another case.
std::vector<int> findingsWithId(const std::vector<std::string>& records, std::string_view id) {
    std::vector<int> exact, anyCase;
    for (std::size_t f = 1; f <= records.size(); ++f) {
        const std::string held = findingFields(records[f - 1]).id;
        if (held == id) exact.push_back(static_cast<int>(f));
        else if (idKey(held) == idKey(std::string(id))) anyCase.push_back(static_cast<int>(f));
    }
    return exact.empty() ? anyCase : exact;
}

// Finding f with everything the output forms give of it.
ListedFinding listedFinding(const ListingSource& source, int f) {
    ListedFinding l;
    l.number = f;
    const std::string& record = source.records[static_cast<std::size_t>(f - 1)];
    l.fields = findingFields(record);
    const auto letter = static_cast<unsigned char>(l.fields.referenceLetter);
    l.year = referenceYear(source.db.referenceYears, letter);
    if (auto it = source.citations.find(letter); it != source.citations.end()) l.referenceCitation = it->second;
    l.citation = listingCitation(source.db, record);
    l.descriptors = descriptorsOf(source.db, f);
    return l;
}

// "MATH, AGE 9": the first abbreviations of the ids.
std::string abbreviations(const DescriptorCatalogue& catalogue, const std::vector<int>& ids) {
    std::string out;
    for (int d : ids) out += (out.empty() ? "" : ", ") + catalogue[d].abbr1;
    return out;
}

// The selection as JSON: each id, its abbreviation, whether it is excluded.
Json jsonSelection(const DescriptorCatalogue& catalogue, const std::vector<std::int16_t>& selection) {
    Json out = Json::array();
    for (std::int16_t signedId : selection) {
        const int id = signedId < 0 ? -signedId : signedId;
        out.push_back({{"descriptor_id", id}, {"abbr1", jsonText(catalogue[id].abbr1)}, {"excluded", signedId < 0}});
    }
    return out;
}

// Database texts as a JSON array.
Json jsonWords(const std::vector<std::string>& words) {
    Json out = Json::array();
    for (const std::string& w : words) out.push_back(jsonText(w));
    return out;
}

const char* const findingsCsvHead =
    "listed,record,finding_id,reference_letter,reference_year,reference,page,descriptor_ids,descriptors,text\r\n";

// One CSV row of a finding, listed as `listedAs`.
void writeCsvRow(std::ostream& out, const DescriptorCatalogue& catalogue, int listedAs, const ListedFinding& l) {
    std::string ids;
    for (int d : l.descriptors) ids += (ids.empty() ? "" : " ") + std::to_string(d);
    out << listedAs << "," << l.number << "," << csvField(l.fields.id) << ","
        << csvField(std::string(1, l.fields.referenceLetter)) << "," << (l.year ? std::to_string(*l.year) : "") << ","
        << csvField(l.referenceCitation) << "," << csvField(l.fields.page) << "," << ids << ","
        << csvField(abbreviations(catalogue, l.descriptors)) << "," << csvField(l.fields.text) << "\r\n";
}

// One finding as JSON, listed as `listedAs`.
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

// The findings as a JSON array, the first listed as `firstListed`.
Json jsonFindings(const ListingSource& source, const std::vector<int>& findings, int firstListed) {
    Json out = Json::array();
    for (std::size_t i = 0; i < findings.size(); ++i)
        out.push_back(
            jsonFinding(source.catalogue, firstListed + static_cast<int>(i), listedFinding(source, findings[i])));
    return out;
}

void writeSearchCsv(std::ostream& out, const ListingSource& source, const SearchResult& result) {
    out << findingsCsvHead;
    for (std::size_t i = 0; i < result.findings.size(); ++i)
        writeCsvRow(out, source.catalogue, static_cast<int>(i) + 1, listedFinding(source, result.findings[i]));
}

void writeSearchJson(std::ostream& out, const ListingSource& source, std::string_view terms,
                     const SearchResult& result) {
    writeJson(out, {{"terms", jsonText(terms)},
                    {"selection", jsonSelection(source.catalogue, result.selection)},
                    {"words", jsonWords(result.words)},
                    {"count", result.count},
                    {"findings", jsonFindings(source, result.findings)}});
}

}  // namespace quendar
