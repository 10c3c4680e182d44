// The read-only JSON API under /api/v1/: the descriptors, a search (count,
// selection, terms not understood and a slice of the findings), one finding
// by its id, and the OpenAPI document that describes them. Its finding and
// selection values are those of quendar-db's JSON.
#pragma once

#include <string>
#include <string_view>

#include "web/pages/loaded_database.h"

namespace quendar::web {

// What an API request gets: a status and a JSON body.
struct ApiAnswer {
    int status = 200;
    std::string body;
};

// `path` is what follows /api/v1/ ("search", "findings/A001"), `query` the
// URL's query without "?". Nothing is answered for `db` == nullptr but 503.
ApiAnswer answerApi(const LoadedDatabase* db, std::string_view path, std::string_view query);

// The error body every failure has: {"error": {"status", "message", "parameter"?}}.
std::string apiError(int status, std::string_view message, std::string_view parameter = {});

// The OpenAPI 3.1 document of the API.
const std::string& openApiDocument();

}  // namespace quendar::web
