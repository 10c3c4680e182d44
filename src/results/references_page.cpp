// The references page made from references.txt. Its form is fixed so that
// dump can read the citations back from an installed page and leave the
// page out of the source when making it again gives the same lines.
#include "results/references_page.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "results/text_fill.h"

namespace quendar {

// The page files of an installed database, in the order the menus name them.
const std::vector<std::string>& pageNames() {
    static const std::vector<std::string> names = {"HA", "HB", "HC", "HD", "HE", "HF",
                                                   "HG", "HH", "HI", "HJ", "SB", "SD"};
    return names;
}

// The installed name of a page file.
std::string pageFileName(const std::string& shortName) { return "@" + shortName + ".OVL"; }

// Entries 0-25 belong to "A"-"Z", 26-29 to "a"-"d".
std::optional<int> referenceSlot(char letter) {
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    if (letter >= 'a' && letter <= 'd') return 26 + (letter - 'a');
    return std::nullopt;
}

// The letter that owns table entry `slot`.
char referenceLetterAt(int slot) {
    return slot < 26 ? static_cast<char>('A' + slot) : static_cast<char>('a' + (slot - 26));
}

namespace {

// The viewer shows lines from column 5. A line of 76 characters would end
// in column 80, which moves the cursor on by itself, so its line end would
// leave an empty row (and an empty printed line): 75 is the most that fits.
constexpr int shownWidth = 75;
constexpr std::string_view continuationIndent = "         ";

const std::array<std::string_view, 6> pageHead = {
    "References cited in the database (made from references.txt)",
    "REFERENCES CITED IN THE DATABASE",
    "",
    "Each finding names its source by a letter. The letters, the years of",
    "the reports and the reports themselves are:",
    "",
};

// The first line's lead: the letter, two blanks, the year, two blanks.
std::string entryLead(const SourceReference& r) {
    return std::string(1, r.letter) + "  " + std::to_string(r.year) + "  ";
}

}  // namespace

// Head, then one entry a reference, each followed by an empty line.
PageLines makeReferencesPage(const std::vector<SourceReference>& references) {
    std::vector<SourceReference> sorted = references;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SourceReference& a, const SourceReference& b) {
        return referenceSlot(a.letter).value_or(99) < referenceSlot(b.letter).value_or(99);
    });

    PageLines page(pageHead.begin(), pageHead.end());
    for (const SourceReference& r : sorted) {
        const std::string lead = entryLead(r);
        const int rest = shownWidth - static_cast<int>(continuationIndent.size());
        std::vector<std::string> lines = fillLines(r.citation, shownWidth - static_cast<int>(lead.size()), rest);
        if (lines.empty()) lines.emplace_back();
        page.push_back(lead + lines.front());
        for (std::size_t i = 1; i < lines.size(); ++i) page.push_back(std::string(continuationIndent) + lines[i]);
        page.emplace_back();
    }
    return page;
}

// Reads entries back; any line out of the form gives nothing.
std::optional<std::vector<SourceReference>> readReferencesPage(const PageLines& page) {
    if (page.size() < pageHead.size()) return std::nullopt;
    for (std::size_t i = 0; i < pageHead.size(); ++i)
        if (page[i] != pageHead[i]) return std::nullopt;

    std::vector<SourceReference> references;
    bool inEntry = false;
    for (std::size_t i = pageHead.size(); i < page.size(); ++i) {
        const std::string& line = page[i];
        if (line.empty()) {
            if (!inEntry) return std::nullopt;
            inEntry = false;
        } else if (line.rfind(continuationIndent, 0) == 0) {
            if (!inEntry) return std::nullopt;
            references.back().citation += ' ';
            references.back().citation += line.substr(continuationIndent.size());
        } else {
            if (inEntry || line.size() < 4 || line[1] != ' ' || line[2] != ' ') return std::nullopt;
            SourceReference r;
            r.letter = line[0];
            std::size_t pos = 3;
            while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]))) ++pos;
            if (pos == 3 || pos - 3 > 5) return std::nullopt;
            r.year = std::stoi(line.substr(3, pos - 3));
            if (line.compare(pos, 2, "  ") != 0) return std::nullopt;
            r.citation = line.substr(pos + 2);
            references.push_back(std::move(r));
            inEntry = true;
        }
    }
    if (inEntry) return std::nullopt;
    return references;
}

}  // namespace quendar
