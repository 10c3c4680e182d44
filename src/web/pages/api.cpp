// The API's answers, made with the results library's JSON values.
#include "web/pages/api.h"

#include <sstream>

#include "results/output_formats.h"
#include "results/text_encoding.h"
#include "web/pages/page_search.h"
#include "web/pages/search_page.h"

namespace quendar::web {

namespace {

// Answers an API path with a status and a JSON body. answerApi picks the resource and hands the
// loaded database to that resource's function, which builds a Json value and has documentText
// write it out. Failures take their body from apiError and so share one shape. The OpenAPI
// document is answered before the database is looked at, so it is there even without one.
std::string documentText(const Json& document) {
    std::ostringstream out;
    writeJson(out, document);
    return out.str();
}

// The ranges include both ends and the first group that holds `d` wins; a number in no group gives
// an empty name.
std::string_view groupOf(int d) {
    for (const DescriptorGroup& g : descriptorGroups)
        if (d >= g.first && d <= g.last) return g.name;
    return {};
}

ApiAnswer descriptors(const LoadedDatabase& db) {
    Json list = Json::array();
    for (int d = 1; d <= maxDescriptors; ++d)
        list.push_back({{"descriptor_id", d},
                        {"name", jsonText(db.catalogue[d].name)},
                        {"abbr1", jsonText(db.catalogue[d].abbr1)},
                        {"abbr2", jsonText(db.catalogue[d].abbr2)},
                        {"entries", db.catalogue[d].entries},
                        {"group", std::string(groupOf(d))}});
    return {200, documentText({{"total_findings", db.index.totalFindings}, {"descriptors", std::move(list)}})};
}

ApiAnswer search(const LoadedDatabase& db, std::string_view query) {
    const auto parsed = parseSearchQuery(query);
    if (const auto* problem = std::get_if<QueryProblem>(&parsed))
        return {400, apiError(400, problem->message, problem->parameter)};
    const SearchQuery& q = std::get<SearchQuery>(parsed);
    const auto ran = runPageSearch(db, q);
    if (const auto* problem = std::get_if<QueryProblem>(&ran))
        return {400, apiError(400, problem->message, problem->parameter)};
    const PageSearch& s = std::get<PageSearch>(ran);
    // Both ends are held to the number of findings, so an offset past the end gives an empty
    // slice, not an error. With 25 findings and a limit of 10, offset 20 takes 20 up to 25 and
    // offset 40 takes none.
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(q.offset), s.result.findings.size());
    const std::size_t end = std::min<std::size_t>(first + static_cast<std::size_t>(q.limit), s.result.findings.size());
    const std::vector<int> slice(s.result.findings.begin() + static_cast<std::ptrdiff_t>(first),
                                 s.result.findings.begin() + static_cast<std::ptrdiff_t>(end));
    Json selection = jsonSelection(db.catalogue, s.result.selection);
    for (Json& entry : selection) entry["entries"] = db.catalogue[entry["descriptor_id"].get<int>()].entries;
    return {200, documentText({{"terms", jsonText(s.line)},
                               {"selection", std::move(selection)},
                               {"unknown_terms", jsonWords(s.unknown)},
                               {"count", s.result.count},
                               {"offset", q.offset},
                               {"limit", q.limit},
                               {"findings", jsonFindings(db.source(), slice, static_cast<int>(first) + 1)}})};
}

ApiAnswer finding(const LoadedDatabase& db, std::string_view id) {
    // An escaped byte takes three characters ("%41" for "A"), so an id escaped throughout is three
    // times its width; anything longer is refused before decoding.
    if (id.empty() || id.size() > findingIdWidth * 3) return {404, apiError(404, "no finding has that id", "id")};
    const auto decoded = decodeUrlComponent(id);
    if (!decoded) return {400, apiError(400, "a malformed %-escape", "id")};
    const Cp437Text key = utf8ToCp437(*decoded);
    // A text that does not convert to code page 437 counts as no match, so it gets 404, not 400.
    const std::vector<int> found = key.problem ? std::vector<int>{} : findingsWithId(db.records, key.bytes);
    if (found.empty()) return {404, apiError(404, "no finding has the id " + *decoded, "id")};
    return {200, documentText({{"findings", jsonFindings(db.source(), found)}})};
}

}  // namespace

std::string apiError(int status, std::string_view message, std::string_view parameter) {
    Json error = {{"status", status}, {"message", std::string(message)}};
    if (!parameter.empty()) error["parameter"] = std::string(parameter);
    return documentText({{"error", std::move(error)}});
}

ApiAnswer answerApi(const LoadedDatabase* db, std::string_view path, std::string_view query) {
    if (path == "openapi.json") return {200, openApiDocument()};
    if (!db) return {503, apiError(503, "the database cannot be read at the moment")};
    if (path == "descriptors") return descriptors(*db);
    if (path == "search") return search(*db, query);
    // The prefix is 9 characters long; with nothing after it the id is empty, which finding
    // answers with 404.
    if (path.starts_with("findings/")) return finding(*db, path.substr(9));
    return {404, apiError(404, "no such resource")};
}

}  // namespace quendar::web
