// Which page a path is, and the answer for it.
#include "web/pages/search_site.h"

#include <sstream>

#include "results/finding_rows.h"
#include "results/text_encoding.h"
#include "web/pages/api.h"
#include "web/pages/html.h"
#include "web/pages/info_pages.h"
#include "web/pages/page_search.h"
#include "web/pages/page_style.h"
#include "web/pages/printed_copy.h"
#include "web/pages/search_page.h"

namespace quendar::web {

namespace {

// Turns a request into a complete answer by matching its path. The style sheet is answered first
// and needs no database; then one database is taken and held until the answer is done. The API is
// called even when there is none, while the pages answer 503. The search page and its three
// downloads share searchAnswer, which parses the query, runs the search and then chooses the form,
// so the same query gives the same findings in each. Paths that match nothing end in a 404 page.
constexpr std::string_view apiPrefix = "/api/v1/";
// The closing slash keeps "/search/pages" apart: that path alone is the index, and what follows
// the slash names a page.
constexpr std::string_view pagesPrefix = "/search/pages/";

// Pages go through here so that `html` is set, which tells the server to apply the security
// policy.
SiteAnswer htmlAnswer(int status, std::string body) {
    SiteAnswer a;
    a.status = status;
    a.contentType = "text/html; charset=utf-8";
    a.body = std::move(body);
    a.html = true;
    return a;
}

// A page that says what went wrong, in the site's frame.
SiteAnswer problemPage(int status, std::string_view heading, std::string_view text, const LoadedDatabase* db) {
    PageFrame f;
    f.title = std::string(heading) + " - QUENDAR";
    f.styleHref = pageStylePath();
    // There may be no database, as when it cannot be read, so the frame then falls back on a fixed
    // name.
    f.organisation = db ? visibleText(db->settings.organisationName) : std::string("QUENDAR");
    f.main = "<h1>" + escapeHtml(heading) + "</h1>\n<p>" + escapeHtml(text) +
             "</p>\n<p><a href=\"/search\">Start a new search</a></p>\n";
    return htmlAnswer(status, htmlDocument(f));
}

// The parameter's name can be text from the request itself; problemPage escapes it before it
// enters the page.
SiteAnswer badParameter(const QueryProblem& p, const LoadedDatabase* db) {
    return problemPage(400, "The search could not be read", "The parameter " + p.parameter + ": " + p.message + ".",
                       db);
}

// The file name is put between quotes as it stands, so it must hold no quotation mark.
// copyFileStem keeps to letters, digits, "-" and "_" before the day.
SiteAnswer download(std::string contentType, std::string body, const std::string& fileName) {
    SiteAnswer a;
    a.contentType = std::move(contentType);
    a.body = std::move(body);
    a.contentDisposition = "attachment; filename=\"" + fileName + "\"";
    return a;
}

// `form` is "html", "copy" or "csv"; any other value gives JSON.
SiteAnswer searchAnswer(const LoadedDatabase& db, const SiteRequest& r, std::string_view form) {
    const auto parsed = parseSearchQuery(r.query);
    // Leaving here on a problem means the std::get below cannot throw. `q` refers into `parsed`,
    // which must therefore live to the end of the function.
    if (const auto* p = std::get_if<QueryProblem>(&parsed)) return badParameter(*p, &db);
    const SearchQuery& q = std::get<SearchQuery>(parsed);
    const auto ran = runPageSearch(db, q);
    if (const auto* p = std::get_if<QueryProblem>(&ran)) return badParameter(*p, &db);
    const PageSearch& s = std::get<PageSearch>(ran);
    if (form == "html") return htmlAnswer(200, searchPageHtml(db, q, &s, pageStylePath()));
    const std::string stem = copyFileStem(db.catalogue, s.result, r.today);
    if (form == "copy") {
        // Only the copy is refused when nothing matched, because printedCopy would give an empty
        // text; CSV and JSON are still sent.
        if (s.result.count <= 0)
            return problemPage(404, "Nothing to list", "The search matched no finding, so there is no copy to print.",
                               &db);
        // The printer's bytes are in code page 437 and are converted to match the charset declared
        // here.
        return download("text/plain; charset=utf-8", cp437ToUtf8(printedCopy(db, s.result)), stem + ".txt");
    }
    std::ostringstream out;
    if (form == "csv") {
        writeSearchCsv(out, db.source(), s.result);
        return download("text/csv; charset=utf-8", out.str(), stem + ".csv");
    }
    writeSearchJson(out, db.source(), s.line, s.result);
    return download("application/json", out.str(), stem + ".json");
}

SiteAnswer unavailable() {
    return problemPage(503, "The database cannot be read",
                       "The findings cannot be read at the moment. Please try again in a little while.", nullptr);
}

}  // namespace

bool isSitePath(std::string_view path) {
    // The slash in "/search/" matters: "/searching" is not taken as one of the site's paths.
    return path == "/search" || path.starts_with("/search/") || path.starts_with(apiPrefix) || path == pageStylePath();
}

SiteAnswer answerSite(DatabaseHandle& database, const SiteRequest& r) {
    // Answered before the database is asked for, so the 503 page still gets its style.
    if (r.path == pageStylePath()) {
        SiteAnswer a;
        a.contentType = "text/css; charset=utf-8";
        a.body = pageStyle();
        // Kept for a year without asking again; changed content gets a new path, so an old copy is
        // never shown for it.
        a.cacheControl = "public, max-age=31536000, immutable";
        return a;
    }
    // Holding the shared pointer keeps this database alive until the answer is built.
    const std::shared_ptr<const LoadedDatabase> db = database.current();
    if (r.path.starts_with(apiPrefix)) {
        // Called before the test for null, so an API request gets answerApi's JSON rather than the
        // HTML page for an unreadable database.
        const ApiAnswer api = answerApi(db.get(), r.path.substr(apiPrefix.size()), r.query);
        SiteAnswer a;
        a.status = api.status;
        a.contentType = "application/json";
        a.body = api.body;
        return a;
    }
    if (!db) return unavailable();
    if (r.path == "/search") return searchAnswer(*db, r, "html");
    if (r.path == "/search/copy.txt") return searchAnswer(*db, r, "copy");
    if (r.path == "/search/findings.csv") return searchAnswer(*db, r, "csv");
    if (r.path == "/search/findings.json") return searchAnswer(*db, r, "json");
    if (r.path == "/search/descriptors") return htmlAnswer(200, descriptorListHtml(*db, pageStylePath()));
    if (r.path == "/search/pages") return htmlAnswer(200, pagesIndexHtml(*db, pageStylePath()));
    // When infoPageHtml gives nothing for the name, control falls through to the 404 below.
    if (r.path.starts_with(pagesPrefix))
        if (auto page = infoPageHtml(*db, r.path.substr(pagesPrefix.size()), pageStylePath()))
            return htmlAnswer(200, std::move(*page));
    return problemPage(404, "No such page", "This site has no page at that address.", db.get());
}

}  // namespace quendar::web
