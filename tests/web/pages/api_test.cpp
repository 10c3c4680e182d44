// The JSON API: its documents, its slices and its errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages_fixture.h"
#include "web/pages/api.h"

namespace quendar::web {
namespace {

using nlohmann::json;
using testing::LoadedFixture;

TEST(Api, DescriptorsAreTheCatalogueWithItsEntryCounts) {
    LoadedFixture f;
    const ApiAnswer a = answerApi(f.db.get(), "descriptors", "");
    ASSERT_EQ(a.status, 200);
    const json doc = json::parse(a.body);
    // The fixture's 12 findings and 37 descriptors are fixed numbers that this test relies on.
    EXPECT_EQ(doc["total_findings"], 12);
    ASSERT_EQ(doc["descriptors"].size(), 37u);
    // The array starts at 0 and the descriptor ids at 1, so element 1 is descriptor 2.
    EXPECT_EQ(doc["descriptors"][1], json::parse(R"({"descriptor_id": 2, "name": "MATHEMATICS", "abbr1": "MATH",
        "abbr2": "MTH", "entries": 6, "group": "Subject areas"})"));
}

TEST(Api, ASearchGivesItsCountSelectionUnknownTermsAndTheSliceAsked) {
    LoadedFixture f;
    // The query decodes to "-37, nosuch": one exclusion and one term that names nothing. The
    // unknown term is reported, yet the search still runs on the rest.
    const json all = json::parse(answerApi(f.db.get(), "search", "terms=-37%2C+nosuch&limit=300").body);
    // The slice below skips one finding and takes two, so fewer than three would leave it short.
    ASSERT_GE(all["count"].get<int>(), 3);
    EXPECT_EQ(all["unknown_terms"], json::array({"nosuch"}));
    EXPECT_EQ(all["selection"], json::parse(R"([{"descriptor_id": 37, "abbr1": "OTH LANG", "excluded": true,
        "entries": )" + std::to_string(f.db->catalogue[37].entries) +
                                            "}]"));
    // The offset counts from 0 and "listed" from 1: with offset=1 the first finding of the slice
    // is the second of the whole list, and its "listed" is 2. The count stays that of the whole
    // search.
    const json slice = json::parse(answerApi(f.db.get(), "search", "terms=-37&offset=1&limit=2").body);
    EXPECT_EQ(slice["count"], all["count"]);
    ASSERT_EQ(slice["findings"].size(), 2u);
    EXPECT_EQ(slice["findings"][0]["record"], all["findings"][1]["record"]);
    EXPECT_EQ(slice["findings"][0]["listed"], 2);
    // An offset past the end is no error; it gives an empty slice.
    const json past = json::parse(answerApi(f.db.get(), "search", "terms=-37&offset=800").body);
    EXPECT_EQ(past["findings"].size(), 0u);
}

struct ErrorCase {
    std::string path;
    std::string query;
    int status;
    const char* parameter;  // nullptr: none named
};

// The status stands both in the answer and in its JSON body, and the body names the parameter at
// fault where there is one. A badly encoded id is a 400, while a well-formed id that finds nothing
// is a 404.
TEST(Api, ErrorsAreJsonWithTheStatusAndWhatWasWrong) {
    LoadedFixture f;
    const ErrorCase cases[] = {
        {"search", "limit=0", 400, "limit"},
        {"search", "offset=x", 400, "offset"},
        {"search", "terms=" + std::string(100 * 1024, 'a'), 400, "query"},
        {"search", "d99=required", 200, nullptr},  // an unknown parameter is left alone
        {"findings/zzzz", "", 404, "id"},
        {"findings/%zz", "", 400, "id"},
        {"findings/", "", 404, "id"},
        {"nothing", "", 404, nullptr},
    };
    for (const ErrorCase& c : cases) {
        const ApiAnswer a = answerApi(f.db.get(), c.path, c.query);
        EXPECT_EQ(a.status, c.status) << c.path;
        // Parsed before the successes are passed over, so their bodies are checked to be JSON too.
        const json doc = json::parse(a.body);
        if (c.status == 200) continue;
        EXPECT_EQ(doc["error"]["status"], c.status) << c.path;
        if (c.parameter) {
            EXPECT_EQ(doc["error"]["parameter"], c.parameter) << c.path;
        } else {
            EXPECT_FALSE(doc["error"].contains("parameter")) << c.path;
        }
    }
    // Without a database a search is unavailable, but the API's own description needs none and is
    // still given.
    EXPECT_EQ(answerApi(nullptr, "search", "").status, 503);
    EXPECT_EQ(answerApi(nullptr, "openapi.json", "").status, 200);
}

TEST(Api, AFindingByItsIdInAnyCase) {
    LoadedFixture f;
    const std::string id = findingFields(f.db->records[3]).id;
    const json doc = json::parse(answerApi(f.db.get(), "findings/" + id, "").body);
    ASSERT_EQ(doc["findings"].size(), 1u);
    // Record numbers count from 1, so records[3] is record 4.
    EXPECT_EQ(doc["findings"][0]["record"], 4);
    EXPECT_EQ(doc["findings"][0]["finding_id"], id);
}

TEST(Api, TheOpenApiDocumentIsJsonOfVersionThreeOne) {
    const json doc = json::parse(openApiDocument());
    EXPECT_EQ(doc["openapi"], "3.1.0");
    // These are the paths a client can rely on finding described; others may be present without
    // failing the test.
    for (const char* path : {"/descriptors", "/search", "/findings/{id}", "/openapi.json"})
        EXPECT_TRUE(doc["paths"].contains(path)) << path;
}

}  // namespace
}  // namespace quendar::web
