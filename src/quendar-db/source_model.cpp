// The small shared facts of the database model: page names, reference
// letters and the form of diagnostics.
#include "source_model.h"

#include "text_encoding.h"

namespace quendar::db {

// The page files of an installed database, in the order the menus name them.
const std::vector<std::string>& pageNames() {
    static const std::vector<std::string> names = {"HA", "HB", "HC", "HD", "HE", "HF", "HG",
                                                   "HH", "HI", "HJ", "SB", "SD"};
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

// One report line; a line number only where there is one.
std::string formatDiagnostic(const Diagnostic& d) {
    std::string out = visiblePath(d.file);
    if (d.line > 0) out += ":" + std::to_string(d.line);
    if (d.line > 0 && d.column > 0) out += ":" + std::to_string(d.column);
    out += d.warning ? ": warning: " : ": error: ";
    out += visibleText(d.message);
    return out;
}

// Numbers become "#", quoted parts "".
std::string messageKind(std::string_view message) {
    std::string kind;
    bool inQuotes = false;
    for (char c : message) {
        if (c == '"') inQuotes = !inQuotes;
        else if (inQuotes) continue;
        else if (c >= '0' && c <= '9') {
            if (!kind.empty() && kind.back() == '#') continue;
            c = '#';
        }
        kind.push_back(c);
    }
    return kind;
}

// True when at least one diagnostic is an error.
bool hasErrors(const std::vector<Diagnostic>& diagnostics) {
    for (const Diagnostic& d : diagnostics)
        if (!d.warning) return true;
    return false;
}

}  // namespace quendar::db
