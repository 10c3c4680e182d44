// The search site as a pure function of a request: the search page and its
// downloads, the menus' pages, the descriptor list, the JSON API and the
// style sheet. The server hands over the path, the query and the day; the
// answer says what to send. Nothing of the request becomes a path.
#pragma once

#include <string>
#include <string_view>

#include "web/pages/database_handle.h"

namespace quendar::web {

struct SiteRequest {
    std::string_view path;   // without the query
    std::string_view query;  // without "?"
    std::string_view today;  // "2027-01-04", for the names of downloads
};

struct SiteAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::string cacheControl = "no-cache";
    std::string contentDisposition;  // empty: shown, not downloaded
    bool html = false;               // the page's security policy applies
    bool compressible = true;        // worth sending gzip-compressed when accepted
};

// Whether the site answers this path at all.
bool isSitePath(std::string_view path);

// The answer for a path isSitePath accepts. The database is taken from the
// handle once, at the start: the whole answer comes from one database.
SiteAnswer answerSite(DatabaseHandle& database, const SiteRequest& request);

// The security policy of every page of the site: nothing inline, nothing
// from elsewhere, no framing.
inline constexpr std::string_view siteSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self' data:; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

}  // namespace quendar::web
