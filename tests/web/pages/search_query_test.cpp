// The search's URL: what is read from it, what is refused, and the line it
// gives Search Mode.
#include <gtest/gtest.h>

#include "web/pages/search_query.h"

namespace quendar::web {
namespace {

// Query strings are read by parseSearchQuery, which gives either a SearchQuery or a QueryProblem
// naming the parameter at fault. From a SearchQuery, typedLine makes the line for Search Mode and
// searchQueryString makes a query string again, which must read back to the same search. No
// database is involved: the tests work on strings alone.
struct LineCase {
    const char* query;
    const char* line;  // the typed line the query gives
};

TEST(SearchQuery, GivesTheLineSearchModeIsTyped) {
    // The typed terms come first, then the descriptors chosen in the form: "required" adds the
    // number, "excluded" the number with a minus, "either" or an empty value nothing. Unknown
    // parameters are ignored.
    const LineCase cases[] = {
        {"", ""},
        {"terms=math%2C+-age+9", "math, -age 9"},
        {"terms=math&d14=excluded", "math, -14"},
        {"terms=&d2=required&d14=excluded", "2, -14"},
        {"d37=required&d1=required", "1, 37"},  // the form's order, not the URL's
        {"terms=a+b&d5=either&d6=", "a b"},
        {"terms=%E2%82%AC", "\xE2\x82\xAC"},
        {"unknown=1&terms=x", "x"},
    };
    for (const LineCase& c : cases) {
        const auto parsed = parseSearchQuery(c.query);
        ASSERT_TRUE(std::holds_alternative<SearchQuery>(parsed)) << c.query;
        EXPECT_EQ(typedLine(std::get<SearchQuery>(parsed)), c.line) << c.query;
    }
}

struct ProblemCase {
    std::string query;
    const char* parameter;
};

TEST(SearchQuery, RefusesWhatItCannotReadNamingTheParameter) {
    // Where the fault cannot be tied to one parameter the name is "query": a string that is too
    // long as a whole, or a parameter name that cannot be decoded. So 256 letters blame "terms",
    // but 100 KB of them blame "query".
    const ProblemCase cases[] = {
        {"terms=" + std::string(256, 'a'), "terms"},
        {"terms=" + std::string(100 * 1024, 'a'), "query"},
        {"terms=%zz", "terms"},
        {"terms=%4", "terms"},
        {"%zz=1", "query"},
        {"d3=maybe", "d3"},
        {"page=0", "page"},
        {"page=-1", "page"},
        {"page=99999999999", "page"},
        {"page=2x", "page"},
        {"limit=0", "limit"},
        {"limit=301", "limit"},
        {"offset=821", "offset"},
    };
    for (const ProblemCase& c : cases) {
        const auto parsed = parseSearchQuery(c.query);
        ASSERT_TRUE(std::holds_alternative<QueryProblem>(parsed)) << c.query.substr(0, 40);
        EXPECT_EQ(std::get<QueryProblem>(parsed).parameter, c.parameter) << c.query.substr(0, 40);
    }
}

TEST(SearchQuery, TakesTwoHundredFiftyFiveCharactersNotBytes) {
    std::string terms;
    // Gives 510 bytes once decoded, and 1530 characters in the URL, yet counts as 255; one more é
    // is refused.
    for (int i = 0; i < 255; ++i) terms += "%C3%A9";  // é, two bytes each
    EXPECT_TRUE(std::holds_alternative<SearchQuery>(parseSearchQuery("terms=" + terms)));
    EXPECT_TRUE(std::holds_alternative<QueryProblem>(parseSearchQuery("terms=" + terms + "%C3%A9")));
}

TEST(SearchQuery, ItsStringReadsBackToTheSameSearch) {
    const auto parsed = parseSearchQuery("terms=a%26b%3D%3F%23+%2B&d2=required&d14=excluded&page=3");
    ASSERT_TRUE(std::holds_alternative<SearchQuery>(parsed));
    const SearchQuery& q = std::get<SearchQuery>(parsed);
    EXPECT_EQ(q.terms, "a&b=?# +");
    const std::string again = searchQueryString(q, q.page);
    // A blank is read from "+" but written as %20, and a real plus as %2B, so the string may
    // differ from the one read while meaning the same.
    EXPECT_EQ(again, "terms=a%26b%3D%3F%23%20%2B&d2=required&d14=excluded&page=3");
    const auto reread = parseSearchQuery(again);
    ASSERT_TRUE(std::holds_alternative<SearchQuery>(reread));
    EXPECT_EQ(typedLine(std::get<SearchQuery>(reread)), typedLine(q));
    EXPECT_EQ(std::get<SearchQuery>(reread).page, 3);
    // The page argument decides, not q.page, which is still 3; page 1 is left unwritten.
    EXPECT_EQ(searchQueryString(q, 1), "terms=a%26b%3D%3F%23%20%2B&d2=required&d14=excluded");
}

}  // namespace
}  // namespace quendar::web
