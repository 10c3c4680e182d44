// One engine: for each typed line, Search Mode on the headless terminal, the
// search page, the API and quendar-db search give the same count and the
// same findings; and the printed copy the page offers is the copy Search
// Mode's listing prints, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <spawn.h>

#include "listing/listings.h"
#include "pages_fixture.h"
#include "results/text_encoding.h"
#include "search/search_mode.h"
#include "support/program_harness.h"
#include "web/pages/api.h"
#include "web/pages/printed_copy.h"
#include "web/pages/search_page.h"
#include "web/pages/search_query.h"
#include "web/pages/search_site.h"

extern char** environ;

namespace quendar::web {
namespace {

using quendar::testing::ProgramHarness;
using quendar::testing::RunEnd;
using testing::LoadedFixture;

// Search Mode's "S" with `line` typed, then "Q": its count and the finding
// numbers it keeps.
std::pair<int, std::vector<int>> searchModeResult(const std::string& line) {
    ProgramHarness h;
    h.terminal.typeLine("S");
    h.terminal.typeLine(line);
    h.terminal.typeLine("Q");
    h.startUp();
    EXPECT_EQ(h.runOperation([](Program& p) {
        clearSearch(p.state);
        searchMode(p, [](Program&) {});
    }),
              RunEnd::Returned);
    std::vector<int> kept;
    for (int i = 1; i <= std::min<int>(h.p().state.resultCount, resultSlots); ++i)
        kept.push_back(h.p().state.resultList[i]);
    return {h.p().state.resultCount, kept};
}

// quendar-db search --json DIR -- LINE: its count and record numbers.
std::pair<int, std::vector<int>> toolResult(const std::string& folder, const std::string& line) {
    int out[2];
    if (::pipe(out) != 0) return {-1, {}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{QUENDAR_DB_BINARY, "search", "--json", folder, "--", line};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, QUENDAR_DB_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (rc == 0) ::waitpid(pid, &status, 0);
    const auto json = nlohmann::json::parse(text);
    std::vector<int> records;
    for (const auto& f : json["findings"]) records.push_back(f["record"].get<int>());
    return {json["count"].get<int>(), records};
}

// The page's count and the record numbers it lists, page after page.
std::pair<int, std::vector<int>> pageResult(DatabaseHandle& handle, const LoadedDatabase& db, const std::string& line) {
    const std::string q = "terms=" + encodeUrlComponent(line);
    const SiteAnswer first = answerSite(handle, {"/search", q, "2027-01-04"});
    const std::regex heading("<h2 id=\"result-heading\">([0-9]+) finding");
    std::smatch m;
    // A line with nothing in it gives the empty form: nothing is searched.
    if (!std::regex_search(first.body, m, heading))
        return first.body.find("result-heading") == std::string::npos ? std::pair<int, std::vector<int>>{0, {}}
                                                                      : std::pair<int, std::vector<int>>{-1, {}};
    const int count = std::stoi(m[1]);
    std::vector<int> records;
    const std::regex cite("<p class=\"cite\">\\(ID: ([^,]*),");
    for (int page = 1; page <= resultPages(count); ++page) {
        const SiteAnswer a = answerSite(handle, {"/search", q + "&page=" + std::to_string(page), "2027-01-04"});
        for (auto it = std::sregex_iterator(a.body.begin(), a.body.end(), cite); it != std::sregex_iterator(); ++it) {
            const std::vector<int> with = findingsWithId(db.records, (*it)[1].str());
            records.push_back(with.empty() ? 0 : with.front());  // the fixture's ids are unique
        }
    }
    return {count, records};
}

std::pair<int, std::vector<int>> apiResult(const LoadedDatabase& db, const std::string& line) {
    const ApiAnswer a = answerApi(&db, "search", "terms=" + encodeUrlComponent(line) + "&limit=300");
    const auto json = nlohmann::json::parse(a.body);
    std::vector<int> records;
    for (const auto& f : json["findings"]) records.push_back(f["record"].get<int>());
    return {json["count"].get<int>(), records};
}

// Lines of every kind the include question takes.
const char* const lines[] = {
    "math, -age 9",
    "MATHEMATICS",
    "2",
    "-2",  // exclusions only
    "-2, -14, -35",
    "nosuch",  // a term that names nothing: nothing is searched
    "math, nosuch, age 13",
    "math, math, 2, MTH",  // one descriptor named four ways
    "math, -math",         // the same id required and excluded
    "2.5, 14.4",           // numbers rounded as the parser rounds them
    "0, 38, -0",
    "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25",  // past the 20-descriptor cap
    " math ,age 9",                                                       // a blank before a comma
    "",
    ",,,",
};

TEST(OneEngine, SearchModeThePageTheApiAndTheToolAgreeOnEveryLine) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    for (const char* line : lines) {
        const auto mode = searchModeResult(line);
        const auto page = pageResult(handle, *f.db, line);
        const auto api = apiResult(*f.db, line);
        EXPECT_EQ(page, mode) << "the page, for \"" << line << "\"";
        EXPECT_EQ(api, mode) << "the API, for \"" << line << "\"";
        // A line that holds no term is the tool's own export of every finding.
        const auto tool = toolResult(f.dir.path.string(), line);
        if (std::string_view(line).find_first_not_of(" ,") == std::string_view::npos) {
            EXPECT_EQ(tool.first, f.db->index.totalFindings) << "quendar-db, for \"" << line << "\"";
        } else {
            EXPECT_EQ(tool, mode) << "quendar-db, for \"" << line << "\"";
        }
    }
}

// Search Mode, "L", a continuous copy: what the printer was sent.
std::string printedBySearchMode(const std::string& line) {
    ProgramHarness h;
    h.terminal.typeLine("S");
    h.terminal.typeLine(line);
    h.terminal.typeLine("L");
    h.terminal.typeLine("C");
    h.terminal.type(" ");
    h.terminal.typeLine("Q");
    h.startUp();
    EXPECT_EQ(h.runOperation([](Program& p) {
        clearSearch(p.state);
        searchMode(p, [](Program& q) { listFindings(q); });
    }),
              RunEnd::Returned);
    return h.printerSink.bytes;
}

TEST(OneEngine, ThePrintedCopyIsTheListingsByteForByte) {
    LoadedFixture f;
    DatabaseHandle handle(f.dir.path.string(), f.db);
    for (const char* line : {"math, -age 9", "-37", "2, 14"}) {
        const std::string printed = printedBySearchMode(line);
        ASSERT_FALSE(printed.empty()) << line;
        const SearchResult result = runSearch(f.db->index, f.db->catalogue, line);
        EXPECT_EQ(printedCopy(*f.db, result), printed) << line;
        const SiteAnswer download =
            answerSite(handle, {"/search/copy.txt", "terms=" + encodeUrlComponent(line), "2027-01-04"});
        EXPECT_EQ(download.body, cp437ToUtf8(printed)) << line;
        EXPECT_EQ(download.contentType, "text/plain; charset=utf-8");
    }
}

}  // namespace
}  // namespace quendar::web
