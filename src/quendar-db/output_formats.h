// Quoting of texts for the tool's CSV and JSON output. Database texts are
// code page 437; both forms come out as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace quendar::db {

// One CSV field of a database text: shown as UTF-8 with control characters
// as visible escapes, quoted (with doubled quotes) when it needs to be.
std::string csvField(std::string_view cp437);

// A JSON string literal of a database text, quotes included: every
// character outside printable ASCII is a \u escape of its Unicode value.
std::string jsonString(std::string_view cp437);

}  // namespace quendar::db
