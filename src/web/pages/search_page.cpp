// The search page's HTML.
#include "web/pages/search_page.h"

#include <algorithm>

#include "database/finding_record.h"
#include "listing/finding_layout.h"
#include "results/text_encoding.h"
#include "results/text_fill.h"
#include "web/pages/html.h"

namespace quendar::web {

const std::array<DescriptorGroup, 11> descriptorGroups = {{{"Subject areas", 1, 5},
                                                           {"Assessments", 6, 7},
                                                           {"Kinds of data", 8, 13},
                                                           {"Age groups and overall results", 14, 18},
                                                           {"Regions", 19, 22},
                                                           {"Community types", 23, 26},
                                                           {"Parents' education", 27, 29},
                                                           {"Racial groups", 30, 32},
                                                           {"Quartiles", 33, 34},
                                                           {"Sex", 35, 36},
                                                           {"Language", 37, 37}}};

namespace {

// The program lists at most this many findings of a search.
constexpr int programListLimit = resultSlots;

std::string countText(int count) { return std::to_string(count) + (count == 1 ? " finding" : " findings"); }

void appendForm(std::string& out, const LoadedDatabase& db, const SearchQuery& query) {
    out += "<form method=\"get\" action=\"/search\" role=\"search\" aria-label=\"Findings\">\n"
           "<div class=\"field\"><label for=\"terms\">Descriptor terms, separated by commas</label>\n"
           "<p class=\"hint\" id=\"terms-hint\">As in the program's Search Mode: descriptor names, abbreviations "
           "or id numbers; a minus sign before a term excludes it (for example <kbd>math, -age 9</kbd>). "
           "At most 20 descriptors and 255 characters are read.</p>\n"
           "<input id=\"terms\" name=\"terms\" type=\"text\" maxlength=\"255\" autocomplete=\"off\" "
           "autocapitalize=\"off\" spellcheck=\"false\" aria-describedby=\"terms-hint\" value=\"";
    out += escapeHtml(query.terms);
    out += "\"></div>\n<details class=\"choices\"";
    const bool anyChoice = std::any_of(query.choices.begin(), query.choices.end(),
                                       [](DescriptorChoice c) { return c != DescriptorChoice::Either; });
    if (anyChoice) out += " open";
    out += ">\n<summary>Choose descriptors from the list</summary>\n<p class=\"hint\">Each descriptor set to "
           "required or excluded is added to the typed terms.</p>\n<div class=\"groups\">\n";
    for (const DescriptorGroup& g : descriptorGroups) {
        out += "<fieldset>\n<legend>";
        out += escapeHtml(g.name);
        out += "</legend>\n";
        for (int d = g.first; d <= g.last; ++d) {
            const std::string id = "d" + std::to_string(d);
            const DescriptorChoice c = query.choices[static_cast<std::size_t>(d)];
            out += "<div class=\"choice\"><label for=\"";
            out += id;
            out += "\">";
            out += std::to_string(d);
            out += ". ";
            appendDatabaseHtml(out, db.catalogue[d].name);
            out += " <span class=\"abbr\">(";
            appendDatabaseHtml(out, db.catalogue[d].abbr1);
            out += ")</span></label>\n<select id=\"";
            out += id;
            out += "\" name=\"";
            out += id;
            out += "\">";
            out += c == DescriptorChoice::Either ? "<option value=\"\" selected>either</option>"
                                                 : "<option value=\"\">either</option>";
            out += c == DescriptorChoice::Required ? "<option value=\"required\" selected>required</option>"
                                                   : "<option value=\"required\">required</option>";
            out += c == DescriptorChoice::Excluded ? "<option value=\"excluded\" selected>excluded</option>"
                                                   : "<option value=\"excluded\">excluded</option>";
            out += "</select></div>\n";
        }
        out += "</fieldset>\n";
    }
    out += "</div>\n</details>\n<p><button type=\"submit\">Search</button> <a href=\"/search\">Start again</a></p>\n</form>\n";
}

// One finding as the listing writes it: its text lines (joined, to reflow)
// and its citation line.
void appendFinding(std::string& out, const LoadedDatabase& db, int finding) {
    const FindingRecord record = parseFindingRecord(db.records[static_cast<std::size_t>(finding - 1)]);
    const FindingLayout layout =
        layoutFinding(record, db.settings.lineWidth, referenceYear(db.index.referenceYears, record.referenceLetter));
    std::string text;
    for (int n = 1; n < layout.citationSlot; ++n) {
        const std::string line = trimBlanks(layout.wrapLines[static_cast<std::size_t>(n)]);
        if (line.empty()) continue;
        if (!text.empty()) text += ' ';
        text += line;
    }
    out += "<li><p>";
    appendDatabaseHtml(out, text);
    out += "</p><p class=\"cite\">";
    appendDatabaseHtml(out, trimBlanks(layout.wrapLines[static_cast<std::size_t>(layout.citationSlot)]));
    out += "</p></li>\n";
}

void appendPager(std::string& out, const SearchQuery& query, int page, int pages) {
    if (pages <= 1) return;
    out += "<nav class=\"pager\" aria-label=\"Pages of findings\"><ul>\n";
    if (page > 1)
        out += "<li><a rel=\"prev\" href=\"/search?" + escapeHtml(searchQueryString(query, page - 1)) +
               "\">Previous page</a></li>\n";
    // The first, the last and those near this page; gaps between them shown as such.
    int last = 0;
    for (int p = 1; p <= pages; ++p) {
        if (p != 1 && p != pages && std::abs(p - page) > 2) continue;
        if (last != 0 && p > last + 1) out += "<li aria-hidden=\"true\">&hellip;</li>\n";
        last = p;
        if (p == page)
            out += "<li><a aria-current=\"page\" href=\"/search?" + escapeHtml(searchQueryString(query, p)) +
                   "\"><span class=\"visually-hidden\">Page </span>" + std::to_string(p) + "</a></li>\n";
        else
            out += "<li><a href=\"/search?" + escapeHtml(searchQueryString(query, p)) +
                   "\"><span class=\"visually-hidden\">Page </span>" + std::to_string(p) + "</a></li>\n";
    }
    if (page < pages)
        out += "<li><a rel=\"next\" href=\"/search?" + escapeHtml(searchQueryString(query, page + 1)) +
               "\">Next page</a></li>\n";
    out += "</ul></nav>\n";
}

void appendResult(std::string& out, const LoadedDatabase& db, const SearchQuery& query, const PageSearch& s) {
    const SearchResult& r = s.result;
    const int pages = resultPages(r.count);
    const int page = std::min(query.page, pages);
    out += "<section class=\"result\" aria-labelledby=\"result-heading\">\n<h2 id=\"result-heading\">";
    out += countText(r.count);
    if (pages > 1) out += ", page " + std::to_string(page) + " of " + std::to_string(pages);
    out += "</h2>\n";
    if (r.selection.empty()) {
        out += "<p>The terms name no descriptor, so nothing is searched (Search Mode evaluates no search then).</p>\n";
    } else {
        out += "<p>The search, with the number of findings that carry each descriptor: <strong class=\"selection\">";
        out += databaseHtml(selectionWithEntries(db.catalogue, r.selection));
        out += "</strong></p>\n";
    }
    if (!s.unknown.empty()) {
        out += "<p class=\"unknown\">Not understood, and left out of the search (the program leaves them out "
               "without a word): ";
        for (std::size_t i = 0; i < s.unknown.size(); ++i)
            out += (i > 0 ? ", " : "") + std::string("<q>") + databaseHtml(s.unknown[i]) + "</q>";
        out += ".</p>\n";
    }
    if (r.count > programListLimit)
        out += "<p class=\"note\">The program itself lists only the first " + std::to_string(programListLimit) +
               " findings of a search; these pages show all " + std::to_string(r.count) +
               ". The printed copy is the program's, of the first " + std::to_string(programListLimit) + ".</p>\n";
    if (r.count > 0) {
        const std::string q = escapeHtml(searchQueryString(query, 1));
        out += "<p class=\"downloads\">Download: <a href=\"/search/copy.txt?" + q +
               "\" download>the printed copy</a> (text, as the program prints it), <a href=\"/search/findings.csv?" + q +
               "\" download>CSV</a>, <a href=\"/search/findings.json?" + q + "\" download>JSON</a></p>\n";
        const int first = (page - 1) * findingsPerPage;
        const int end = std::min(r.count, first + findingsPerPage);
        out += "<ol class=\"findings\" start=\"" + std::to_string(first + 1) + "\">\n";
        for (int i = first; i < end; ++i) appendFinding(out, db, r.findings[static_cast<std::size_t>(i)]);
        out += "</ol>\n";
        appendPager(out, query, page, pages);
    }
    out += "</section>\n";
}

}  // namespace

int resultPages(int count) { return std::max(1, (count + findingsPerPage - 1) / findingsPerPage); }

std::string searchTitle(const DescriptorCatalogue& catalogue, const PageSearch& search, int page) {
    const SearchResult& r = search.result;
    std::string title = countText(r.count);
    if (!r.selection.empty()) title += " for " + visibleText(selectionText(catalogue, r.selection));
    const int pages = resultPages(r.count);
    if (pages > 1) title += " (page " + std::to_string(std::min(page, pages)) + " of " + std::to_string(pages) + ")";
    return title + " - QUENDAR search";
}

std::string searchPageHtml(const LoadedDatabase& db, const SearchQuery& query, const PageSearch* search,
                           std::string_view styleHref) {
    std::string main;
    main.reserve(32 * 1024);
    main += "<h1>Search the findings</h1>\n";
    main += "<p>" + countText(db.index.totalFindings) +
            " of the Tolvane Survey, each indexed by the descriptors below. Search as in the program's Search "
            "Mode, or <a href=\"/\">use the program itself</a>; <a href=\"/search/pages/SB\">how to search</a> "
            "explains the terms.</p>\n";
    appendForm(main, db, query);
    if (search && search->asked) appendResult(main, db, query, *search);
    PageFrame frame;
    frame.title = search && search->asked ? searchTitle(db.catalogue, *search, query.page) : "Search - QUENDAR";
    frame.styleHref = styleHref;
    frame.organisation = visibleText(db.settings.organisationName);
    frame.place = Place::Search;
    frame.main = std::move(main);
    return htmlDocument(frame);
}

}  // namespace quendar::web
