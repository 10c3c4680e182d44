// The search page over the fixture and the full database: count, title,
// selection, terms not understood, findings and their citations, paging
// and every match reachable.
#include <gtest/gtest.h>

#include <regex>

#include "listing/finding_layout.h"
#include "pages_fixture.h"
#include "results/installed_database.h"
#include "web/pages/info_pages.h"
#include "web/pages/search_query.h"
#include "web/pages/search_site.h"

namespace quendar::web {
namespace {

using testing::LoadedFixture;

// Each request goes straight to answerSite in this process, with no socket, and the tests look for
// pieces of text in the answer's body. Most tests write the sample database to a temporary folder
// and give a DatabaseHandle both that folder and the loaded data, so the fixture is declared first
// and outlives the handle. The paging test uses the generated full database instead and holds the
// pages against a direct runSearch on the same data. The date is fixed here, which makes the dated
// download name predictable.
SiteAnswer get(DatabaseHandle& handle, std::string_view path, std::string_view query) {
    return answerSite(handle, {path, query, "2027-01-04"});
}

// Takes the text from the first `open` to the next `close` after it: for "<title>x</title>" a is 0
// and b is 8, so one character from position 7. A missing `open` gives an empty string, the same
// as an element with nothing in it. With `close` missing, b is npos, the length becomes huge and
// substr runs to the end of the text.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto a = text.find(open);
    if (a == std::string::npos) return {};
    const auto b = text.find(close, a + open.size());
    return text.substr(a + open.size(), b - a - open.size());
}

// The search resumes one character after each hit, so overlapping hits count too ("aa" is in "aaa"
// twice). The tags and line ends counted here cannot overlap themselves.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(SearchPage, ShowsTheCountTheSelectionWithEntriesAndTheTermsNotUnderstood) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    // The sample: math without age 9 is findings 3, 4 and 5; MATH has 6 entries, AGE 9 has 5.
    const SiteAnswer a = get(handle, "/search", "terms=math%2C+-age+9%2C+%3Cscript%3E%2C+nosuch");
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.html);
    // The title names only the terms that were understood, in capitals; the two unknown ones are
    // left out.
    EXPECT_EQ(between(a.body, "<title>", "</title>"), "3 findings for MATH, -AGE 9 - QUENDAR search");
    EXPECT_EQ(between(a.body, "<h2 id=\"result-heading\">", "</h2>"), "3 findings");
    // The numbers in brackets are each descriptor's own entries in the whole database, not its
    // share of the 3 findings.
    EXPECT_EQ(between(a.body, "<strong class=\"selection\">", "</strong>"), "MATH(6),  -AGE 9(5)");
    EXPECT_NE(a.body.find("<q>&lt;script&gt;</q>, <q>nosuch</q>"), std::string::npos);
    // This holds for the whole page, so it would also fail if the page gained a script element of
    // its own.
    EXPECT_EQ(a.body.find("<script"), std::string::npos);
    EXPECT_EQ(count(a.body, "<li><p>Finding number "), 3);
    // The form keeps what was typed, escaped.
    EXPECT_NE(a.body.find("value=\"math, -age 9, &lt;script&gt;, nosuch\""), std::string::npos);
}

TEST(SearchPage, EachFindingHasTheListingsTextAndCitation) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    const SiteAnswer a = get(handle, "/search", "terms=math%2C+-age+9");
    // Findings are numbered from 1 and records from 0, so finding 3 is records[2].
    const FindingRecord record = parseFindingRecord(f.db->records[2]);  // finding 3
    const std::string citation =
        citationLine(record.findingId, record.referenceLetter,
                     referenceYear(f.db->index.referenceYears, record.referenceLetter), record.pageCitation);
    // The listing's citation may start with blanks for its layout; the page shows it without them,
    // so they are cut before comparing.
    const std::string shown = citation.substr(citation.find_first_not_of(' '));
    EXPECT_NE(a.body.find("<li><p>Finding number 3 of the fixture database says something short.</p>"
                          "<p class=\"cite\">" +
                          shown + "</p></li>"),
              std::string::npos)
        << shown;
    EXPECT_NE(a.body.find("<ol class=\"findings\" start=\"1\">"), std::string::npos);
}

TEST(SearchPage, TheEmptyFormHasEveryDescriptorLabelledInItsGroup) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    // With nothing asked there is no result heading at all, unlike a search that finds nothing,
    // which says "0 findings".
    const SiteAnswer a = get(handle, "/search", "");
    EXPECT_EQ(a.body.find("result-heading"), std::string::npos);
    // The open-ended id matches d1, d2 and so on. This count with the loop over the labels shows
    // that there are as many selects as descriptors and that each number has its label.
    EXPECT_EQ(count(a.body, "<select id=\"d"), maxDescriptors);
    for (int d = 1; d <= maxDescriptors; ++d)
        EXPECT_NE(a.body.find("<label for=\"d" + std::to_string(d) + "\">"), std::string::npos) << d;
    EXPECT_EQ(count(a.body, "<fieldset>"), 11);
    EXPECT_NE(a.body.find("<label for=\"terms\">"), std::string::npos);
    // The same limit as the query parser keeps: 255 characters are taken and 256 refused.
    EXPECT_NE(a.body.find("maxlength=\"255\""), std::string::npos);
}

TEST(SearchPage, TermsThatNameNothingSearchNothing) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    // A term was typed but none was understood, so the page answers with a count of 0 and an
    // explanation, and offers no downloads.
    const SiteAnswer a = get(handle, "/search", "terms=nosuch");
    EXPECT_EQ(between(a.body, "<h2 id=\"result-heading\">", "</h2>"), "0 findings");
    EXPECT_NE(a.body.find("name no descriptor"), std::string::npos);
    EXPECT_EQ(a.body.find("class=\"downloads\""), std::string::npos);
}

// The full database: "overall" (or anything that matches more than 300)
// is listed page after page to its last match.
TEST(SearchPage, EveryMatchIsReachablePageByPage) {
    const auto db = loadDatabase(testing::fullDatabaseFolder());
    DatabaseHandle handle(testing::fullDatabaseFolder(), db);
    // Descriptor 1 is READING, as the page title below shows, so "-1" asks for every finding
    // without it.
    const SearchResult all = runSearch(db->index, db->catalogue, "-1");
    ASSERT_GT(all.count, 300) << "the full database should have more than 300 findings without READING";
    // Rounds up so that a part-filled last page counts: at 50 a page, 301 findings would give (301
    // + 49) / 50 = 7 pages.
    const int pages = (all.count + findingsPerPage - 1) / findingsPerPage;
    std::vector<std::string> listed;
    for (int page = 1; page <= pages; ++page) {
        const SiteAnswer a = get(handle, "/search", "terms=-1&page=" + std::to_string(page));
        ASSERT_EQ(a.status, 200);
        // The numbering runs on from page to page: at 50 a page, page 3 would start at 101.
        EXPECT_NE(
            a.body.find("<ol class=\"findings\" start=\"" + std::to_string((page - 1) * findingsPerPage + 1) + "\">"),
            std::string::npos);
        // Captures the finding's id, up to the first comma. The regex and the body are both named
        // objects because the iterator keeps referring to them while the loop runs.
        const std::regex cite("<p class=\"cite\">\\(ID: ([^,]*),");
        for (auto it = std::sregex_iterator(a.body.begin(), a.body.end(), cite); it != std::sregex_iterator(); ++it)
            listed.push_back((*it)[1]);
        if (page == 2) {
            // The link back to page 1 carries no page parameter, and the link to page 3 has its &
            // escaped for HTML.
            EXPECT_NE(a.body.find("rel=\"prev\" href=\"/search?terms=-1\""), std::string::npos);
            EXPECT_NE(a.body.find("rel=\"next\" href=\"/search?terms=-1&amp;page=3\""), std::string::npos);
            EXPECT_NE(a.body.find("<title>" + std::to_string(all.count) + " findings for -READING (page 2 of " +
                                  std::to_string(pages) + ")"),
                      std::string::npos);
        }
        if (page == 1) {
            EXPECT_NE(a.body.find("lists only the first 300"), std::string::npos);
        }
    }
    // Must stop the test on a mismatch, since the loop below uses the same index in both lists.
    // Equal length and equal ids in order mean that no match was skipped, repeated or moved
    // between pages.
    ASSERT_EQ(listed.size(), all.findings.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i], findingFields(db->records[static_cast<std::size_t>(all.findings[i] - 1)]).id) << i;
    // A page past the last shows the last.
    const SiteAnswer past = get(handle, "/search", "terms=-1&page=800");
    EXPECT_NE(past.body.find("page " + std::to_string(pages) + " of " + std::to_string(pages)), std::string::npos);
}

TEST(SearchPage, InformationPagesReflowAndTheDescriptorListHasItsCounts) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    const SiteAnswer index = get(handle, "/search/pages", "");
    EXPECT_NE(index.body.find("href=\"/search/pages/SB\">Learn how to search</a>"), std::string::npos);
    EXPECT_NE(index.body.find("href=\"/search/pages/HA\">Introduction - What this program does</a>"),
              std::string::npos);
    EXPECT_EQ(get(handle, "/search/pages/HA", "").status, 200);
    EXPECT_EQ(get(handle, "/search/pages/ZZ", "").status, 404);
    // A path that climbs out of the pages gets the same 404 as an unknown page code.
    EXPECT_EQ(get(handle, "/search/pages/../../etc/passwd", "").status, 404);
    const SiteAnswer list = get(handle, "/search/descriptors", "");
    // The row links by descriptor number, and its 6 is the same count the search page shows as
    // MATH(6).
    EXPECT_NE(
        list.body.find(
            "<th scope=\"row\"><a href=\"/search?terms=2\">MATHEMATICS</a></th><td>MATH</td><td>MTH</td><td>6</td>"),
        std::string::npos);
}

TEST(PageBody, ProseReflowsAndLinesLaidOutByBlanksKeepTheirLine) {
    // The first line is left out of the result and the second becomes the heading. A blank line
    // ends a paragraph, while the line set out with runs of blanks gets a paragraph of its own
    // even right after prose, with its blanks kept.
    const PageLines lines = {"(not shown)",
                             "HOW TO SEARCH",
                             "",
                             "Type the descriptors on the next line,",
                             "separated by commas.",
                             "   the full name      MATHEMATICS",
                             "",
                             "A <b> & c."};
    EXPECT_EQ(pageBodyHtml(lines, "x"),
              "<h1>HOW TO SEARCH</h1>\n"
              "<p>Type the descriptors on the next line, separated by commas.</p>\n"
              "<p class=\"laid-out\">   the full name      MATHEMATICS</p>\n"
              "<p>A &lt;b&gt; &amp; c.</p>\n");
}

TEST(SearchSite, AnswersWhatItServesAndRefusesTheRest) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    EXPECT_EQ(get(handle, "/search", "page=abc").status, 400);
    EXPECT_EQ(get(handle, "/search", "terms=" + std::string(300, 'x')).status, 400);
    EXPECT_EQ(get(handle, "/search/nothing", "").status, 404);
    const SiteAnswer csv = get(handle, "/search/findings.csv", "terms=math%2C+-age+9");
    // The name is made from the selection as understood, "MATH, -AGE 9", with underscores between
    // its parts, and the date that get passes in.
    EXPECT_EQ(csv.contentDisposition, "attachment; filename=\"quendar-MATH_-AGE_9-2027-01-04.csv\"");
    // Three findings match, so four line ends are one row for each and one line more.
    EXPECT_EQ(count(csv.body, "\r\n"), 4);
    // The search page answers the same terms with "0 findings", but a download with nothing
    // understood is a 404.
    EXPECT_EQ(get(handle, "/search/copy.txt", "terms=nosuch").status, 404);
}

}  // namespace
}  // namespace quendar::web
