// The source form as written by the tool: one record a finding with its
// descriptors in id order by first abbreviation, and texts filled into lines
// that join back to exactly the same text.
#include "quendar-db/source_writer.h"

#include "search/catalogue.h"
#include "quendar-db/source_marker.h"
#include "results/text_encoding.h"
#include "results/text_fill.h"

namespace quendar::db {

namespace {

constexpr int sourceWidth = 76;

// The LF-ended lines of a text file.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// "key: value", or "key:" for an empty value.
std::string keyLine(const std::string& key, const std::string& value) {
    return value.empty() ? key + ":" : key + ": " + value;
}

std::string findingsText(const std::vector<SourceFinding>& findings) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);

    std::vector<std::string> lines = {
        "# The findings of the database, in finding-number order (the first is finding 1).",
        "# Records are separated by blank lines; a text continues on lines that begin with two blanks.",
    };
    for (const SourceFinding& f : findings) {
        lines.emplace_back();
        lines.push_back(keyLine("id", f.id));
        lines.push_back(keyLine("ref", std::string(1, f.referenceLetter)));
        lines.push_back(keyLine("page", f.page));
        std::string terms;
        for (int d : f.descriptors) {
            if (!terms.empty()) terms += ", ";
            terms += catalogue[d].abbr1;
        }
        lines.push_back(keyLine("descriptors", terms));
        const std::string lead = "text: ";
        const std::vector<std::string> textLines =
            fillLines(f.text, sourceWidth - static_cast<int>(lead.size()), sourceWidth - 2);
        for (std::size_t i = 0; i < textLines.size(); ++i) lines.push_back((i == 0 ? lead : "  ") + textLines[i]);
    }
    return joinLines(lines);
}

std::string referencesText(const std::vector<SourceReference>& references) {
    std::vector<std::string> lines = {"# The source references: LETTER YEAR CITATION, one a line."};
    for (const SourceReference& r : references) {
        std::string line = std::string(1, r.letter) + " " + std::to_string(r.year);
        if (!r.citation.empty()) line += " " + r.citation;
        lines.push_back(std::move(line));
    }
    return joinLines(lines);
}

}  // namespace

// findings.txt, references.txt and the pages.
FolderFiles sourceFiles(const DatabaseSource& source) {
    FolderFiles files;
    files["findings.txt"] = findingsText(source.findings);
    files["references.txt"] = referencesText(source.references);
    for (const auto& [name, lines] : source.pages) {
        if (name == "HG" && source.referencesPageMade) continue;
        files["pages/" + name + ".txt"] = joinLines(lines);
    }
    for (auto& [name, bytes] : files) bytes = cp437ToUtf8(bytes);  // source files are UTF-8
    return files;
}

// findings.txt, references.txt, pages/ and the .txt files in it.
bool isSourceEntry(const std::filesystem::path& relative, bool isDirectory) {
    const std::string text = relative.generic_string();
    if (isDirectory) return text == "pages";
    if (text == "findings.txt" || text == "references.txt" || text == sourceMarkerName) return true;
    return text.starts_with("pages/") && relative.extension() == ".txt" && text.find('/', 6) == std::string::npos;
}

}  // namespace quendar::db
