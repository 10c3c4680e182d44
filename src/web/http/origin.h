// The door's host and origin rules. A request is answered only when its
// Host names this server: its listen address, localhost, 127.0.0.1 or
// [::1] with its port, or a name it was told to serve. A page fetched under
// any other name (a name of the attacker's pointed at this address, say)
// gets nothing, and a WebSocket upgrade is taken only from a page of this
// server's own origin, the scheme and host the browser put in Origin naming
// the host it asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/options/host_name.h"

namespace quendar::web {

// True when the Host header `host` names this server listening on
// `listenHost` (numeric, as --listen gave it) and `port`. A name of
// `allowed` without a port matches at any port; with one, at that port.
// A Host without a port means port 80.
bool hostServed(std::string_view host, std::string_view listenHost, unsigned short port,
                const std::vector<std::string>& allowed);

// True when `origin` ("http://host:port" or "https://host:port") names
// exactly the `host` header of the same request (compared without regard to
// case). An absent or "null" origin never matches.
bool originMatchesHost(std::string_view origin, std::string_view host);

}  // namespace quendar::web
