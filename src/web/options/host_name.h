// The form of a host name with an optional port, as a Host header and an
// --allowed-host name give it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendar::web {

// A Host header, or an --allowed-host name, taken apart: the name in lower
// case (an IPv6 address in its brackets, a final dot dropped) and the port
// when one was given.
struct HostName {
    std::string name;
    std::optional<unsigned short> port;
};

// Nothing when `text` is not a host name with an optional port.
std::optional<HostName> parseHostName(std::string_view text);

}  // namespace quendar::web
