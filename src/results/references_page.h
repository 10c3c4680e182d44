// The references page @HG.OVL as made from references.txt, and the way back
// from such a page to the citations; the reference letters and the lines of
// a page file as the viewer reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendar {

// The lines of a page file, the first (never shown) included.
using PageLines = std::vector<std::string>;

// One source reference: its letter, its year and how it is cited.
struct SourceReference {
    char letter = 'A';
    int year = 0;
    std::string citation;
    int line = 0;  // where it stands in references.txt (0: not from a file)
};

// The short names of the page files the program shows, in the order the
// menus name them; HG, the references, may be made from references.txt.
const std::vector<std::string>& pageNames();
// The file name of the page file with this short name: "HG" -> "@HG.OVL".
std::string pageFileName(const std::string& shortName);

// The table index (0-29) of a reference letter, or nothing for another character.
std::optional<int> referenceSlot(char letter);
// The letter of table index 0-29.
char referenceLetterAt(int slot);

// The lines of @HG.OVL for these references, in letter order (A-Z, a-d).
PageLines makeReferencesPage(const std::vector<SourceReference>& references);

// The references of a page that makeReferencesPage made; nothing when the
// page is not of that form.
std::optional<std::vector<SourceReference>> readReferencesPage(const PageLines& page);

}  // namespace quendar
