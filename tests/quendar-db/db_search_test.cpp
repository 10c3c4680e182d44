// quendar-db search, --facets and count: counts equal to a count made by
// hand over the source, well-formed CSV and JSON, and the same counts as the
// program's own Search Mode.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <numeric>
#include <random>
#include <set>

#include "db_fixture.h"
#include "quendar-db/generator.h"
#include "quendar-db/search_command.h"
#include "listing/listings.h"
#include "search/catalogue.h"
#include "search/search_mode.h"
#include "support/program_harness.h"

namespace quendar::db::testing {
namespace {

// The rows of a CSV text (CR LF line ends), fields unquoted.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    // One empty row is there from the start, so rows.back() is valid before the first character is
    // read. For an empty text that row is the one removed at the end, and the result has no rows
    // at all.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote, so "a""b" reads as a"b. The
            // extra ++i steps over the second quote, which would otherwise close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            // The quotes themselves are not added to the field, and commas and line ends up to the
            // closing quote are plain text.
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field), field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only CR LF outside quotes ends a row. The last field has no comma after it, so it is
            // stored here, and the next row is begun at once. A lone CR or LF falls through to the
            // last branch and becomes part of the field.
            rows.back().push_back(field), field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "an open quote at the end";
    // The final CR LF has begun one more row that holds nothing. A text without that line end
    // would lose its last, unfinished row here, and the callers' row counts would then come out
    // too small.
    rows.pop_back();  // after the last line end
    return rows;
}

// The generated database, built once for every test here.
struct SearchTest : ::testing::Test {
    // Shared by all the tests of the suite and owned by SetUpTestSuite and TearDownTestSuite. db()
    // dereferences it, so the path can be asked for only between those two calls.
    static inline TempFolder* tmp = nullptr;
    // The expected values of every test come from this copy in memory, while the database comes
    // from files written by the generate command. The two agree only as long as generate without
    // options makes the same source as the arguments given in SetUpTestSuite.
    static inline DatabaseSource source;
    static fs::path db() { return tmp->path / "db"; }

    static void SetUpTestSuite() {
        tmp = new TempFolder;
        source = generateSource(1, 820);
        // The steps depend on each other: build reads the folder that generate writes. ASSERT_EQ
        // returns from the function on failure, so build does not run on a source that was not
        // made.
        ASSERT_EQ(runDb({"generate", (tmp->path / "src").string()}).status, 0);
        ASSERT_EQ(runDb({"build", (tmp->path / "src").string(), db().string()}).status, 0);
    }
    static void TearDownTestSuite() {
        delete tmp;
        tmp = nullptr;
    }

    // The matches of signed ids, counted straight from the source.
    static std::vector<int> bruteForce(const std::vector<int>& selection) {
        // Finding numbers from 1, in rising order, which is the order the tests expect the tool to
        // list them in.
        std::vector<int> matches;
        for (std::size_t f = 0; f < source.findings.size(); ++f) {
            const auto& ds = source.findings[f].descriptors;
            // An empty selection matches nothing here, as count shows it. Tests of search without
            // terms therefore use their own list of all findings, not this function.
            bool ok = !selection.empty();
            for (int id : selection) {
                const bool has = std::find(ds.begin(), ds.end(), std::abs(id)) != ds.end();
                // Every signed id must agree: {2, -35} keeps a finding that carries 2 and does not
                // carry 35. A selection with both d and -d can match nothing.
                ok = ok && (id > 0 ? has : !has);
            }
            // The index f counts from 0 and the database's findings from 1, so the first finding
            // gives 1.
            if (ok) matches.push_back(static_cast<int>(f) + 1);
        }
        return matches;
    }
};

// Random searches, typed as names, abbreviations and ids as a user would.
std::vector<std::pair<std::string, std::vector<int>>> randomSearches(int n) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, 37);
    // The fixed seed gives the same searches in each run. The draws are taken in a fixed order, so
    // an added or moved rng() call changes every search after it.
    std::mt19937 rng(11);
    std::vector<std::pair<std::string, std::vector<int>>> searches;
    for (int k = 0; k < n; ++k) {
        std::string line;
        std::vector<int> ids;
        const int terms = 1 + static_cast<int>(rng() % 4);
        for (int t = 0; t < terms; ++t) {
            const int d = 1 + static_cast<int>(rng() % 37);
            const bool excluded = rng() % 4 == 0;
            // Only the same signed id counts as a repeat, and it is left out of both the line and
            // the ids so that the two stay in step. The first term is always kept, so a line has
            // one to four terms and is never empty.
            if (std::find(ids.begin(), ids.end(), excluded ? -d : d) != ids.end()) continue;
            ids.push_back(excluded ? -d : d);
            std::string term;
            // Each term is typed in one of four ways; descriptor 2, for example, can appear as
            // MATHEMATICS, MATH, MTH or 2, and all of them must select the same id.
            switch (rng() % 4) {
                case 0: term = catalogue[d].name; break;
                case 1: term = catalogue[d].abbr1; break;
                case 2: term = catalogue[d].abbr2; break;
                default: term = std::to_string(d); break;
            }
            // About half the terms are put in lower case, since matching must not depend on case.
            // The lambda takes an unsigned char because std::tolower is undefined for negative
            // values other than EOF.
            if (rng() % 2)
                std::transform(term.begin(), term.end(), term.begin(), [](unsigned char c) { return std::tolower(c); });
            // The sign goes directly before the term and the terms are joined with a comma and a
            // blank, as in "math, -35".
            line += (line.empty() ? "" : ", ") + std::string(excluded ? "-" : "") + term;
        }
        searches.emplace_back(line, ids);
    }
    return searches;
}

TEST_F(SearchTest, CountGivesOneBruteForceCountALine) {
    const auto searches = randomSearches(300);
    std::string input, expected;
    for (const auto& [line, ids] : searches) {
        input += line + "\n";
        expected += std::to_string(bruteForce(ids).size()) + "\n";
    }
    input += "\r\nalgebra\n";  // nothing named: 0, as Search Mode evaluates nothing
    expected += "0\n0\n";
    const ToolRun run = runDb({"count", db().string()}, input);
    // The status tells of the unknown term, yet the output must still hold a count for each line,
    // the one with "algebra" included.
    EXPECT_EQ(run.status, 1) << "a term that names no descriptor";
    EXPECT_EQ(run.out, expected);
    EXPECT_NE(run.err.find("<stdin>:302: \"algebra\" names no descriptor"), std::string::npos) << run.err;

    // The same command with a file name in place of standard input. Here "math" is descriptor 2
    // and "male" is descriptor 35.
    writeFile(tmp->path / "searches.txt", "math\nmath, -male\n");
    const ToolRun fromFile = runDb({"count", db().string(), (tmp->path / "searches.txt").string()});
    EXPECT_EQ(fromFile.out,
              std::to_string(bruteForce({2}).size()) + "\n" + std::to_string(bruteForce({2, -35}).size()) + "\n");
}

// count --json: one document in the tool's JSON style, an object a line with
// its search and the same count as the text form.
TEST_F(SearchTest, CountJsonGivesEachLinesSearchAndCount) {
    auto searches = randomSearches(50);
    searches.push_back({"", {}});             // an empty line: 0, as Search Mode shows it
    searches.push_back({"algebra, 3", {3}});  // a term that names nothing is left out
    std::string input;
    // The lines end in CR LF here, and the "terms" compared below must come back without the CR.
    for (const auto& [line, ids] : searches) input += line + "\r\n";
    const ToolRun run = runDb({"count", "--json", db().string()}, input);
    EXPECT_EQ(run.status, 1) << "a term that names no descriptor";
    EXPECT_NE(run.err.find("<stdin>:52: \"algebra\" names no descriptor"), std::string::npos) << run.err;
    ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.out.substr(0, 400);
    // ordered_json keeps the keys in the order they are written. The plain json type sorts them,
    // and both the comparison of the whole text and the check of the key order would then fail.
    const auto document = nlohmann::ordered_json::parse(run.out);
    // Writing the parsed document again must give the same bytes: an indent of two blanks,
    // characters outside ASCII escaped, and one line end at the end.
    EXPECT_EQ(run.out, document.dump(2, ' ', true) + "\n") << "the style of the tool's other JSON";
    ASSERT_EQ(document.size(), 1u);
    const auto& lines = document.at("searches");
    ASSERT_EQ(lines.size(), searches.size());
    // The text form gets the same input, and its counts are read one by one in step with the JSON
    // entries.
    const ToolRun text = runDb({"count", db().string()}, input);
    std::istringstream counts(text.out);
    for (std::size_t k = 0; k < searches.size(); ++k) {
        const auto& [line, ids] = searches[k];
        SCOPED_TRACE(line);
        const auto& entry = lines[k];
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"line", "terms", "selection", "unknown_terms", "count"}));
        EXPECT_EQ(entry["line"], k + 1);
        EXPECT_EQ(entry["terms"], line);
        std::vector<int> selected;
        for (const auto& d : entry["selection"]) {
            const int id = d["descriptor_id"];
            // The signed id is put together again from the two JSON fields, so descriptor 35 with
            // excluded set becomes -35 and can be compared with ids, order included.
            selected.push_back(d["excluded"].get<bool>() ? -id : id);
        }
        EXPECT_EQ(selected, ids);
        EXPECT_EQ(entry["count"], bruteForce(ids).size());
        // When the text form has fewer lines than expected, the read at the end of its output
        // leaves this at -1, which no count equals.
        int shown = -1;
        counts >> shown;
        EXPECT_EQ(entry["count"], shown) << "the text form's count";
        EXPECT_EQ(entry["unknown_terms"], line == "algebra, 3" ? nlohmann::json{"algebra"} : nlohmann::json::array());
    }
    // Input without any line gives an empty list, unlike an empty line, which gives an entry with
    // count 0.
    const ToolRun empty = runDb({"count", "--json", db().string()}, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "{\n  \"searches\": []\n}\n");
}

// No term at all selects every finding in search and --facets (an
// export); terms that name nothing still select none, and count keeps
// Search Mode's 0 for an empty line.
TEST_F(SearchTest, NoTermsSelectEveryFinding) {
    std::vector<int> all(820);
    std::iota(all.begin(), all.end(), 1);
    // Worked out from the source with textWords. The word is compared in capitals here, while the
    // search below is asked for it in lower case.
    std::vector<int> reading;  // every finding whose text holds the word
    for (int f : all) {
        const std::vector<std::string> words = textWords(source.findings[static_cast<std::size_t>(f - 1)].text);
        if (std::find(words.begin(), words.end(), "READING") != words.end()) reading.push_back(f);
    }
    // Without a finding that holds the word, the --text case would expect an empty list and prove
    // nothing.
    ASSERT_FALSE(reading.empty());
    struct NoTermCase {
        std::vector<std::string> args;  // after "search --json DB"
        std::vector<int> findings;
    };
    // An empty argument, blanks and bare commas all count as no term. "algebra" is a term,
    // although an unknown one, so it must select nothing and not everything.
    const std::vector<NoTermCase> cases = {
        {{}, all}, {{""}, all}, {{" , ", ","}, all}, {{"--text", "reading"}, reading}, {{"algebra"}, {}},
    };
    for (const NoTermCase& c : cases) {
        std::vector<std::string> args = {"search", "--json", db().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = runDb(args);
        // The text is checked before it is parsed, because parse throws on malformed JSON and the
        // output of the tool's error stream would not be shown.
        ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.err;
        const auto document = nlohmann::json::parse(run.out);
        EXPECT_EQ(document["count"], c.findings.size());
        std::vector<int> records;
        for (const auto& f : document["findings"]) records.push_back(f["record"]);
        EXPECT_EQ(records, c.findings);
        // The selection is empty in each case, for "algebra" as well, so it cannot tell a search
        // without terms from one with only unknown terms.
        EXPECT_EQ(document["selection"], nlohmann::json::array());
    }

    const ToolRun text = runDb({"search", db().string()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "820 findings (no terms: every finding of the database)");
    // With every finding listed, the position in the list equals the finding number, so entry 820
    // is the last finding of the source.
    EXPECT_NE(text.out.find("\n820. " + source.findings.back().id + "  "), std::string::npos);
    // A heading row and 820 findings.
    EXPECT_EQ(csvRows(runDb({"search", "--csv", db().string()}).out).size(), 821u);

    const auto facets = csvRows(runDb({"search", "--facets", "--csv", db().string()}).out);
    // A heading row and one row for each of the 37 descriptors, so rows[d] belongs to descriptor d
    // and the loop can index by it.
    ASSERT_EQ(facets.size(), 38u);
    for (int d = 1; d <= 37; ++d) {
        EXPECT_EQ(facets[static_cast<std::size_t>(d)][3], std::to_string(bruteForce({d}).size())) << "descriptor " << d;
        EXPECT_EQ(facets[static_cast<std::size_t>(d)][4], "820");
    }
    // Two lines, one empty and one with only a comma and blanks. Each counts 0, although search
    // takes the same terms as a request for every finding.
    EXPECT_EQ(runDb({"count", db().string()}, "\n , \n").out, "0\n0\n") << "count shows what Search Mode shows";
}

TEST_F(SearchTest, SearchListsEveryMatchWithItsCitation) {
    const std::vector<int> expected = bruteForce({2, -35});
    // Guards the use of expected[0] below.
    ASSERT_GT(expected.size(), 0u);
    // The search is spread over two arguments that are read as one line. The "--" ends the
    // options, so that "-male" is taken as an excluded term. The heading then shows the
    // descriptors in capitals, however they were typed.
    const ToolRun run = runDb({"search", db().string(), "math,", "--", "-male"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), std::to_string(expected.size()) + " findings for: MATH, -MALE");
    // expected holds finding numbers from 1, the vector counts from 0.
    const SourceFinding& first = source.findings[static_cast<std::size_t>(expected[0] - 1)];
    EXPECT_NE(run.out.find("\n\n1. " + first.id + "  " + first.text + "\n    (ID: " + first.id + ", REFERENCE "),
              std::string::npos);

    const ToolRun csv = runDb({"search", "--csv", db().string(), "math, -male"});
    const auto rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"listed", "record", "finding_id", "reference_letter", "reference_year",
                                                 "reference", "page", "descriptor_ids", "descriptors", "text"}));
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Checked before the columns are indexed. "listed" is the position in this result and
        // "record" the number in the database, so the two differ as soon as a finding is skipped.
        ASSERT_EQ(rows[k + 1].size(), 10u);
        EXPECT_EQ(rows[k + 1][0], std::to_string(k + 1));
        EXPECT_EQ(rows[k + 1][1], std::to_string(expected[k]));
        EXPECT_EQ(rows[k + 1][9], source.findings[static_cast<std::size_t>(expected[k] - 1)].text);
    }

    const ToolRun json = runDb({"search", "--json", db().string(), "math, -male"});
    EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out.substr(0, 400);
    EXPECT_NE(json.out.find("\"count\": " + std::to_string(expected.size())), std::string::npos);
}

TEST_F(SearchTest, FacetsCountTheMatchesThatCarryEachDescriptor) {
    const std::vector<int> matches = bruteForce({-7});
    // Terms are split at commas and not at blanks, so "-last asmt" is one excluded term,
    // descriptor 7.
    const ToolRun csv = runDb({"search", "--facets", "--csv", db().string(), "--", "-last asmt"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), 38u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"descriptor_id", "abbr1", "name", "findings", "total"}));
    for (int d = 1; d <= 37; ++d) {
        // The expected count is taken only over the findings that match the search, not over the
        // whole database. The total in the last column is the number of matches and so is the same
        // on every row.
        int expected = 0;
        for (int f : matches) {
            const auto& ds = source.findings[static_cast<std::size_t>(f - 1)].descriptors;
            expected += std::find(ds.begin(), ds.end(), d) != ds.end() ? 1 : 0;
        }
        EXPECT_EQ(rows[static_cast<std::size_t>(d)][3], std::to_string(expected)) << "descriptor " << d;
        EXPECT_EQ(rows[static_cast<std::size_t>(d)][4], std::to_string(matches.size()));
    }
    EXPECT_EQ(rows[7][3], "0");  // the excluded descriptor itself
    EXPECT_EQ(rows[27][2], "PARENTS < HS EDUCATION");

    const ToolRun json = runDb({"search", "--json", "--facets", db().string(), "--", "-last asmt"});
    EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out;
    const ToolRun text = runDb({"search", "--facets", db().string(), "--", "-last asmt"});
    // The short name is padded: OTH LANG has eight characters and four blanks follow, so the full
    // name starts twelve characters after it.
    EXPECT_NE(text.out.find(" 37  OTH LANG    OTHER LANGUAGE"), std::string::npos) << text.out;
}

TEST(SearchOutput, QuotesAndEscapesEveryAwkwardText) {
    TempFolder tmp;
    writeSmallSource(tmp.path / "src");
    std::string findings = smallFindings;
    // Puts a letter outside ASCII, a comma and quotes into the text of the one finding that
    // "reading" selects. The small source must contain "c.", since replace throws when find gives
    // npos.
    findings.replace(findings.find("c."), 2, "c. Caf\xC3\xA9, \"quoted\"");
    writeFile(tmp.path / "src" / "findings.txt", findings);
    ASSERT_EQ(runDb({"build", (tmp.path / "src").string(), (tmp.path / "db").string()}).status, 0);

    const ToolRun json = runDb({"search", "--json", (tmp.path / "db").string(), "reading"});
    EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out;
    EXPECT_NE(json.out.find(R"("text": "Reading scores of \"older\" students rose; a \\ b, c. Caf\u00e9, \"quoted\"")"),
              std::string::npos)
        << json.out;
    const auto finding = nlohmann::json::parse(json.out)["findings"].at(0);
    EXPECT_EQ(finding["reference"]["year"], 1981);
    EXPECT_EQ(finding["reference"]["citation"],
              "Tolvane Survey Report 12-RE-02: Reading Results, Tolvane Survey Office, 1981.");
    EXPECT_EQ(finding["page"], "");

    const ToolRun csv = runDb({"search", "--csv", (tmp.path / "db").string(), "reading"});
    const auto rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), 2u);
    // The descriptors are joined with commas inside one field, so this also shows that the field
    // is quoted; otherwise it would fall apart into four.
    EXPECT_EQ(rows[1][8], "READING, PERFORM, AGE 13, FEMALE");
    // CSV keeps the accented letter as UTF-8 bytes and the backslash single, unlike the JSON
    // above.
    EXPECT_EQ(rows[1][9], "Reading scores of \"older\" students rose; a \\ b, c. Caf\xC3\xA9, \"quoted\"");

    // A search whose only term is unknown must still write a whole JSON document, with a count of
    // 0.
    const ToolRun none = runDb({"search", "--json", (tmp.path / "db").string(), "nothing"});
    EXPECT_TRUE(nlohmann::json::accept(none.out)) << none.out;
    EXPECT_NE(none.out.find("\"count\": 0"), std::string::npos);
}

// The text form cites a finding exactly as the listing's citation line does:
// the id as stored, blanks included, and no page part for an empty page.
TEST(SearchOutput, TextCitesAsTheListingDoes) {
    TempFolder tmp;
    writeSmallSource(tmp.path / "src");
    ASSERT_EQ(runDb({"build", (tmp.path / "src").string(), (tmp.path / "db").string()}).status, 0);

    const ToolRun reading = runDb({"search", (tmp.path / "db").string(), "reading"});
    ASSERT_EQ(reading.status, 0) << reading.err;
    // The whole output is compared. The heading line shows the id without its trailing blanks and
    // the citation line keeps them, padded to four characters. A single match is called "1
    // finding".
    EXPECT_EQ(reading.out,
              "1 finding for: READING\n\n1. 02  Reading scores of \"older\" students rose; a \\ b, c.\n"
              "    (ID: 02  , REFERENCE a, 1981)\n");
    const ToolRun math = runDb({"search", (tmp.path / "db").string(), "mth"});
    // This finding has a page, so the page part follows the year; its id fills all four characters
    // and needs no padding.
    EXPECT_NE(math.out.find("\n    (ID: 0001, REFERENCE B, 1979, Page 45)\n"), std::string::npos) << math.out;
}

// The program's Search Mode, given the same line, shows the same count.
TEST_F(SearchTest, SearchModeShowsTheSameCounts) {
    for (const auto& [line, ids] : randomSearches(8)) {
        SCOPED_TRACE(line);
        quendar::testing::ProgramHarness h;
        // The harness's own files are removed and the generated database is copied in before
        // startUp, so that the program starts on the same data the tool reads.
        for (const auto& entry : fs::directory_iterator(h.dir.path)) fs::remove_all(entry.path());
        for (const auto& entry : fs::directory_iterator(db()))
            fs::copy(entry.path(), h.dir.path / entry.path().filename());
        h.startUp();
        // Both lines are queued before searchMode runs and asks for them.
        h.terminal.typeLine("S");
        h.terminal.typeLine(line);
        h.p().state.menuAnswer = " ";
        // The operation ends when it asks for more input than was queued. By then the count is on
        // the screen, so this end is the expected one.
        ASSERT_EQ(h.runOperation([](Program& p) { searchMode(p, listFindings); }),
                  quendar::testing::RunEnd::ScriptExhausted);

        const ToolRun tool = runDb({"count", db().string()}, line + "\n");
        // The tool's count without its line end is put into the sentence of the screen, so "12\n"
        // gives "resulted in 12 findings:".
        const std::string expected =
            "The following search has resulted in " + tool.out.substr(0, tool.out.size() - 1) + " findings:";
        EXPECT_NE(h.screenText().find(expected), std::string::npos) << h.screenText();
        EXPECT_EQ(tool.out, std::to_string(bruteForce(ids).size()) + "\n");
    }
}

}  // namespace
}  // namespace quendar::db::testing
