// The origin rule of the WebSocket door.
#include "web/origin.h"

#include <algorithm>
#include <cctype>

namespace quendar::web {

namespace {

// The sizes are compared first because this form of `std::equal` reads as many characters of `b`
// as `a` has. The casts matter too: `std::tolower` is undefined for a negative char.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool originMatchesHost(std::string_view origin, std::string_view host) {
    std::string_view rest;
    if (origin.starts_with("http://"))
        rest = origin.substr(7);
    else if (origin.starts_with("https://"))
        rest = origin.substr(8);
    else
        return false;
    if (rest.empty() || host.empty()) return false;
    // An origin is scheme, host and port only: anything more is not one.
    if (rest.find_first_of("/?#@ ") != std::string_view::npos) return false;
    return sameText(rest, host);
}

}  // namespace quendar::web
