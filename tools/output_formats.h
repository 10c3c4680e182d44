// Quoting of texts for the tool's CSV and JSON output. Texts are 8-bit
// characters; JSON output reads them as Latin-1 so that it stays valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quendar::db {

// One CSV field, quoted (with doubled quotes) when it needs to be.
std::string csvField(std::string_view text);

// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);

}  // namespace quendar::db
