// The search page's HTML.
#include "web/pages/search_page.h"

#include <algorithm>
#include <charconv>

#include "results/text_encoding.h"
#include "web/pages/html.h"

namespace quendar::web {

// Builds the search page as one string that every step appends to in page order: introduction,
// form, then the result if something was asked. The form is filled again from the query, so the
// reader's terms and choices survive the search. The result's query link is made and escaped once,
// then shared by the downloads and the pager. The title and the result heading both limit the page
// number through resultPages, so they agree. The form walks this table, whose ranges run from 1 to
// 37 without gap or overlap; an id outside them would get no choice.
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

// Only 1 takes the singular, so an empty search reads "0 findings".
std::string countText(int count) { return std::to_string(count) + (count == 1 ? " finding" : " findings"); }

// A 32-bit int needs at most 11 characters, sign included, so the buffer suffices and the
// conversion's error code is not looked at.
void appendNumber(std::string& out, int n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The form is sent by GET with the parameter names parseSearchQuery reads. It carries no page
// number, so a changed search starts again at page 1.
void appendForm(std::string& out, const LoadedDatabase& db, const SearchQuery& query) {
    out +=
        "<form method=\"get\" action=\"/search\" role=\"search\" aria-label=\"Findings\">\n"
        "<div class=\"field\"><label for=\"terms\">Descriptor terms, separated by commas</label>\n"
        "<p class=\"hint\" id=\"terms-hint\">As in the program's Search Mode: descriptor names, abbreviations "
        "or id numbers; a minus sign before a term excludes it (for example <kbd>math, -age 9</kbd>). "
        "At most 20 descriptors and 255 characters are read.</p>\n"
        "<input id=\"terms\" name=\"terms\" type=\"text\" maxlength=\"255\" autocomplete=\"off\" "
        "autocapitalize=\"off\" spellcheck=\"false\" aria-describedby=\"terms-hint\" value=\"";
    // Escaped because it stands inside a quoted attribute: a quotation mark in the terms would
    // otherwise end the value early.
    appendHtml(out, query.terms);
    out += "\"></div>\n<details class=\"choices\"";
    // The list is opened when any descriptor is set, so that a choice affecting the search is not
    // hidden. Element 0 is scanned too, but parseSearchQuery leaves it at Either.
    const bool anyChoice = std::any_of(query.choices.begin(), query.choices.end(),
                                       [](DescriptorChoice c) { return c != DescriptorChoice::Either; });
    if (anyChoice) out += " open";
    out +=
        ">\n<summary>Choose descriptors from the list</summary>\n<p class=\"hint\">Each descriptor set to "
        "required or excluded is added to the typed terms.</p>\n<div class=\"groups\">\n";
    for (const DescriptorGroup& g : descriptorGroups) {
        out += "<fieldset>\n<legend>";
        appendHtml(out, g.name);
        out += "</legend>\n";
        for (int d = g.first; d <= g.last; ++d) {
            const DescriptorChoice c = query.choices[static_cast<std::size_t>(d)];
            // Indexed by the descriptor's own number, unlike findingItems below, which needs one
            // taken off.
            out += db.descriptorChoices[static_cast<std::size_t>(d)];
            // Either is sent as an empty value, as in "d5=", which parseSearchQuery reads as no
            // choice.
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
    out +=
        "</div>\n</details>\n<p><button type=\"submit\">Search</button> <a href=\"/search\">Start "
        "again</a></p>\n</form>\n";
}

// `link` is the search's query for its first page, escaped.
void appendPageLink(std::string& out, std::string_view attributes, std::string_view link, int page) {
    // The link and its list item are left open for the caller to add the text and the closing
    // tags. Non-empty `attributes` must end with a space, since href follows directly.
    out += "<li><a ";
    out += attributes;
    out += "href=\"/search?";
    out += link;
    appendHtml(out, pageParameter(page));
    out += "\">";
}

void appendPager(std::string& out, std::string_view link, int page, int pages) {
    // A single page needs no pager. Past this point page 1 and the last page are different links.
    if (pages <= 1) return;
    out += "<nav class=\"pager\" aria-label=\"Pages of findings\"><ul>\n";
    if (page > 1) {
        appendPageLink(out, "rel=\"prev\" ", link, page - 1);
        out += "Previous page</a></li>\n";
    }
    // The first, the last and those near this page; gaps between them shown as such.
    int last = 0;
    for (int p = 1; p <= pages; ++p) {
        // On page 10 of 20 this keeps 1, 8 to 12 and 20.
        if (p != 1 && p != pages && std::abs(p - page) > 2) continue;
        // `last` is the page number shown before this one, 0 at the start. On page 10 of 20 a gap
        // is marked between 1 and 8 and between 12 and 20; on page 4 none precedes 2, because 2
        // follows 1 directly.
        if (last != 0 && p > last + 1) out += "<li aria-hidden=\"true\">&hellip;</li>\n";
        last = p;
        // The current page remains a link, marked with aria-current so that a screen reader
        // announces it.
        appendPageLink(out, p == page ? "aria-current=\"page\" " : "", link, p);
        out += "<span class=\"visually-hidden\">Page </span>";
        appendNumber(out, p);
        out += "</a></li>\n";
    }
    if (page < pages) {
        appendPageLink(out, "rel=\"next\" ", link, page + 1);
        out += "Next page</a></li>\n";
    }
    out += "</ul></nav>\n";
}

void appendResult(std::string& out, const LoadedDatabase& db, const SearchQuery& query, const PageSearch& s) {
    const SearchResult& r = s.result;
    const int pages = resultPages(r.count);
    // A page number past the end shows the last page instead of failing: with 60 findings there
    // are 3 pages, so page=9 shows page 3. With no findings this is page 1.
    const int page = std::min(query.page, pages);
    out += "<section class=\"result\" aria-labelledby=\"result-heading\">\n<h2 id=\"result-heading\">";
    out += countText(r.count);
    if (pages > 1) out += ", page " + std::to_string(page) + " of " + std::to_string(pages);
    out += "</h2>\n";
    // This is told apart from a search that matched nothing: here no descriptor was recognised,
    // while a count of 0 can also come from a real selection.
    if (r.selection.empty()) {
        out += "<p>The terms name no descriptor, so nothing is searched (Search Mode evaluates no search then).</p>\n";
    } else {
        out += "<p>The search, with the number of findings that carry each descriptor: <strong class=\"selection\">";
        appendDatabaseHtml(out, selectionWithEntries(db.catalogue, r.selection));
        out += "</strong></p>\n";
    }
    // Shown whether or not other terms were understood, so the reader can see why the selection is
    // shorter than what was typed.
    if (!s.unknown.empty()) {
        out +=
            "<p class=\"unknown\">Not understood, and left out of the search (the program leaves them out "
            "without a word): ";
        for (std::size_t i = 0; i < s.unknown.size(); ++i) {
            out += i > 0 ? ", <q>" : "<q>";
            appendDatabaseHtml(out, s.unknown[i]);
            out += "</q>";
        }
        out += ".</p>\n";
    }
    if (r.count > programListLimit)
        out += "<p class=\"note\">The program itself lists only the first " + std::to_string(programListLimit) +
               " findings of a search; these pages show all " + std::to_string(r.count) +
               ". The printed copy is the program's, of the first " + std::to_string(programListLimit) + ".</p>\n";
    if (r.count > 0) {
        // Asking for page 1 leaves the page parameter out, so appendPageLink can add its own
        // without it appearing twice. The download links thus stand for the whole search, not the
        // page being read.
        const std::string q = escapeHtml(searchQueryString(query, 1));
        out += "<p class=\"downloads\">Download: <a href=\"/search/copy.txt?";
        out += q;
        out += "\" download>the printed copy</a> (text, as the program prints it), <a href=\"/search/findings.csv?";
        out += q;
        out += "\" download>CSV</a>, <a href=\"/search/findings.json?";
        out += q;
        out += "\" download>JSON</a></p>\n";
        // Counted from 0, while the list's start attribute counts from 1. Page 3 of 60 findings
        // has first = 50 and end = min(60, 75) = 60, and its list starts at 51.
        const int first = (page - 1) * findingsPerPage;
        const int end = std::min(r.count, first + findingsPerPage);
        out += "<ol class=\"findings\" start=\"";
        appendNumber(out, first + 1);
        out += "\">\n";
        // The result holds finding numbers from 1, so one is taken off to index the items prepared
        // when the database was read.
        for (int i = first; i < end; ++i)
            out += db.findingItems[static_cast<std::size_t>(r.findings[static_cast<std::size_t>(i)] - 1)];
        out += "</ol>\n";
        appendPager(out, q, page, pages);
    }
    out += "</section>\n";
}

}  // namespace

// Division rounded up: 25 findings give (25 + 24) / 25 = 1 page and 26 give 2. For 0 the division
// gives 0 and is raised to 1, which keeps the page limit in the callers valid.
int resultPages(int count) { return std::max(1, (count + findingsPerPage - 1) / findingsPerPage); }

// Without a selection the "for" part is dropped, and with one page the page part is too. `page` is
// the number asked for, reduced here to the last page.
std::string searchTitle(const DescriptorCatalogue& catalogue, const PageSearch& search, int page) {
    const SearchResult& r = search.result;
    std::string title = countText(r.count);
    if (!r.selection.empty()) title += " for " + visibleText(selectionText(catalogue, r.selection));
    const int pages = resultPages(r.count);
    if (pages > 1) title += " (page " + std::to_string(std::min(page, pages)) + " of " + std::to_string(pages) + ")";
    return title + " - QUENDAR search";
}

// The frame's start, the main content and the frame's end in one text.
std::string searchPageHtml(const LoadedDatabase& db, const SearchQuery& query, const PageSearch* search,
                           std::string_view styleHref) {
    PageFrame frame;
    // The pointer is tested before `asked`, because the empty form may come with no search at all.
    frame.title = search && search->asked ? searchTitle(db.catalogue, *search, query.page) : "Search - QUENDAR";
    frame.styleHref = styleHref;
    frame.organisation = visibleText(db.settings.organisationName);
    frame.place = Place::Search;
    std::string out;
    // Room set aside to spare repeated growth while appending; a longer page still grows past it.
    out.reserve(32 * 1024);
    appendDocumentStart(out, frame);
    out += "<h1>Search the findings</h1>\n<p>";
    out += countText(db.index.totalFindings);
    out +=
        " of the Tolvane Survey, each indexed by the descriptors below. Search as in the program's Search "
        "Mode, or <a href=\"/\">use the program itself</a>; <a href=\"/search/pages/SB\">how to search</a> "
        "explains the terms.</p>\n";
    appendForm(out, db, query);
    if (search && search->asked) appendResult(out, db, query, *search);
    appendDocumentEnd(out, frame);
    return out;
}

}  // namespace quendar::web
