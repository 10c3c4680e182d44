// The small shared facts of the database model: page names, reference
// letters and the form of diagnostics.
#include "quendar-db/source_model.h"

#include "results/text_encoding.h"

namespace quendar::db {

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
