// The menus' pages, their index and the descriptor list, in HTML.
#include "web/pages/info_pages.h"

#include "results/text_encoding.h"
#include "results/text_fill.h"
#include "web/pages/html.h"

namespace quendar::web {

namespace {

// Expects a non-empty line whose trailing blanks are already cut, since three blanks at the end
// would otherwise pass for a gap. "AGE   12" with three blanks is laid out; "AGE  12" with two, or
// a line with a single leading blank, still counts as prose.
bool laidOutByBlanks(const std::string& line) {
    return line.starts_with("  ") || line.find("   ", line.find_first_not_of(' ')) != std::string::npos;
}

// The title goes in as plain text because the frame escapes it; escaped here too, an & would show
// as its reference. The main content stays empty for the caller to fill.
PageFrame frameOf(const LoadedDatabase& db, std::string title, std::string_view styleHref, Place place) {
    PageFrame f;
    f.title = std::move(title);
    f.styleHref = styleHref;
    f.organisation = visibleText(db.settings.organisationName);
    f.place = place;
    return f;
}

}  // namespace

std::string pageBodyHtml(const PageLines& lines, std::string_view fallbackHeading) {
    std::string out;
    std::size_t i = 1;  // the first line is never shown
    while (i < lines.size() && trimBlanks(lines[i]).empty()) ++i;
    out += "<h1>";
    // The increment takes the heading out of the body below. With no line, or only the hidden
    // first one, i is already past the end and the fallback serves. The two differ in encoding:
    // page lines are code page 437, the fallback is UTF-8.
    out += i < lines.size() ? databaseHtml(trimBlanks(lines[i++])) : escapeHtml(fallbackHeading);
    out += "</h1>\n";
    std::string paragraph;
    const auto endParagraph = [&] {
        if (paragraph.empty()) return;
        out += "<p>" + databaseHtml(paragraph) + "</p>\n";
        paragraph.clear();
    };
    for (; i < lines.size(); ++i) {
        std::string line = lines[i];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) {
            endParagraph();
        } else if (laidOutByBlanks(line)) {
            // The open paragraph is closed first, so that prose read before this line also stands
            // before it in the page.
            endParagraph();
            out += "<p class=\"laid-out\">" + databaseHtml(line) + "</p>\n";
        } else {
            // Joined while still in code page 437; endParagraph converts and escapes the whole
            // paragraph once.
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
    }
    // Prose that runs to the last line has no blank line after it to close it.
    endParagraph();
    return out;
}

std::string pagesIndexHtml(const LoadedDatabase& db, std::string_view styleHref) {
    PageFrame f = frameOf(db, "Information - QUENDAR", styleHref, Place::Information);
    f.main =
        "<h1>Information</h1>\n<p>The pages of the program's Information Menu and Search Menu.</p>\n<ul "
        "class=\"pages\">\n";
    for (const InfoPage& p : db.pages) {
        // infoPageHtml gives nothing for such a page, so a link to it would lead nowhere.
        if (!p.present) continue;
        f.main += "<li><a href=\"/search/pages/" + p.shortName + "\">" + escapeHtml(p.menuItem) + "</a></li>\n";
    }
    f.main += "<li><a href=\"/search/descriptors\">List descriptors</a></li>\n</ul>\n";
    return htmlDocument(f);
}

std::optional<std::string> infoPageHtml(const LoadedDatabase& db, std::string_view shortName,
                                        std::string_view styleHref) {
    const InfoPage* page = db.page(shortName);
    if (!page || !page->present) return std::nullopt;
    PageFrame f = frameOf(db, page->menuItem + " - QUENDAR", styleHref, Place::Information);
    // The page class is needed: the style sheet keeps the blanks of laid-out lines only inside it.
    f.main = "<article class=\"page\">\n" + pageBodyHtml(page->lines, page->menuItem) + "</article>\n";
    return htmlDocument(f);
}

std::string descriptorListHtml(const LoadedDatabase& db, std::string_view styleHref) {
    PageFrame f = frameOf(db, "Descriptors - QUENDAR", styleHref, Place::Descriptors);
    f.main =
        "<h1>Descriptors</h1>\n<p>The 37 descriptors, each with the number of the " +
        std::to_string(db.index.totalFindings) +
        " findings that carry it. Any of the three names, or the number, can be typed in a search.</p>\n"
        "<div class=\"table\" role=\"region\" aria-labelledby=\"descriptors-caption\" tabindex=\"0\">\n"
        "<table>\n<caption id=\"descriptors-caption\">Descriptors and their findings</caption>\n"
        "<thead><tr><th scope=\"col\">Number</th><th scope=\"col\">Descriptor</th><th scope=\"col\">Abbreviation</th>"
        "<th scope=\"col\">Short</th><th scope=\"col\">Findings</th></tr></thead>\n<tbody>\n";
    for (int d = 1; d <= maxDescriptors; ++d) {
        const Descriptor& row = db.catalogue[d];
        // The cell order matters to the style sheet, which aligns the first and the last td to the
        // right, here the number and the count.
        f.main += "<tr><td>" + std::to_string(d) +
                  "</td><th scope=\"row\"><a href=\"/search?terms=" + std::to_string(d) + "\">" +
                  databaseHtml(row.name) + "</a></th><td>" + databaseHtml(row.abbr1) + "</td><td>" +
                  databaseHtml(row.abbr2) + "</td><td>" + std::to_string(row.entries) + "</td></tr>\n";
    }
    f.main += "</tbody>\n</table>\n</div>\n";
    return htmlDocument(f);
}

}  // namespace quendar::web
