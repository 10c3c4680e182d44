// Secrets of a session: its resume secret and its copy key.
#pragma once

#include <string>
#include <string_view>

namespace quendar::web {

// 32 bytes from the operating system's random source, as 64 hex digits.
// Throws std::system_error when the source fails.
std::string newSecret();

// Whether two secrets are equal, in a time that depends on their lengths only.
bool sameSecret(std::string_view a, std::string_view b);

// Whether `text` has the form of a secret: 64 lower-case hex digits.
bool looksLikeSecret(std::string_view text);

}  // namespace quendar::web
