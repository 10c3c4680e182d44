// Session tokens: the secret in a session's copy links.
#pragma once

#include <string>

namespace quendar::web {

// 32 bytes from the operating system's random source, as 64 hex digits.
// Throws std::system_error when the source fails.
std::string newSessionToken();

}  // namespace quendar::web
