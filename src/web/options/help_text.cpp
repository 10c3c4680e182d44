// Laying the table of options out as the help, wrapped at 80 columns.
#include "web/options/help_text.h"

#include <string_view>

#include "web/options/option_table.h"

namespace quendar::web {

namespace {

constexpr std::size_t descriptionColumn = 34;
constexpr std::size_t width = 80;
// Joins the words of a default, which stays on one line.
constexpr char joined = '\x01';

// Appends `text` from the description column, wrapped at spaces; the
// first line continues `out`'s last line.
void wrap(std::string& out, std::string_view text) {
    std::size_t column = descriptionColumn;
    bool first = true;
    while (!text.empty()) {
        const auto space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        if (!first && column + 1 + word.size() > width) {
            out += '\n';
            out.append(descriptionColumn, ' ');
            column = descriptionColumn;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        for (char c : word) out += c == joined ? ' ' : c;
        column += word.size();
        first = false;
    }
    out += '\n';
}

}  // namespace

std::string helpText(const std::string& webRoot, const std::string& font) {
    std::string out =
        "quendar-web, the TOLV Information Retrieval System in the browser: each browser\n"
        "tab gets its own quendar in a pseudo-terminal of 80 x 25.\n"
        "Usage: quendar-web --database DIR [OPTIONS]\n"
        "\n"
        "Options:\n";
    for (const OptionRow& row : optionTable()) {
        std::string left = row.name == "help" ? "  -h,--help" : "  --" + std::string(row.name);
        if (!row.value.empty()) left += " " + std::string(row.value);
        out += left;
        if (left.size() + 1 > descriptionColumn) {
            out += '\n';
            out.append(descriptionColumn, ' ');
        } else {
            out.append(descriptionColumn - left.size(), ' ');
        }
        std::string description(row.help);
        // A default found at run time is a path: on a line of its own.
        const std::string found = row.name == "web-root" ? webRoot : row.name == "font" ? font : std::string();
        if (!found.empty()) {
            wrap(out, description + ", by default");
            out += "      " + found + "\n";
            continue;
        }
        if (!row.fallback.empty()) description += std::string(" (default:") + joined + std::string(row.fallback) + ")";
        wrap(out, description);
    }
    out +=
        "\n"
        "SIGTERM drains the server; SIGTERM again, SIGINT or SIGHUP ends every session at\n"
        "once.\n";
    return out;
}

}  // namespace quendar::web
