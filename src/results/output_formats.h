// Quoting of texts for the tool's CSV output and the JSON values of its
// texts. Database texts are code page 437; both forms come out as UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace quendar {

// One CSV field of a database text: shown as UTF-8 with control characters
// as visible escapes, quoted (with doubled quotes) when it needs to be.
std::string csvField(std::string_view cp437);

// The JSON documents the tool writes keep their members in the order given.
using Json = nlohmann::ordered_json;

// A database text as a JSON string: its characters as Unicode.
Json jsonText(std::string_view cp437);

// A JSON document, indented by two, and a line end. Every character outside
// printable ASCII is written as a \u escape of its Unicode value.
void writeJson(std::ostream& out, const Json& document);

// A value as writeJson writes it `depth` levels into a document (its lines
// after the first indented by two blanks a level): for a document written a
// piece at a time, such as a long array whose elements are never all held.
std::string jsonAtDepth(const Json& value, int depth);

}  // namespace quendar
