// The door's origin rule: a WebSocket upgrade is taken only from a page of
// this server's own origin, the scheme and host the browser put in Origin
// naming the host it asked for.
#pragma once

#include <string_view>

namespace quendar::web {

// True when `origin` ("http://host:port" or "https://host:port") names
// exactly the `host` header of the same request (compared without regard to
// case). An absent or "null" origin never matches.
bool originMatchesHost(std::string_view origin, std::string_view host);

}  // namespace quendar::web
