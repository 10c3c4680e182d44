// The tool's one encoding rule: the database holds code page 437 (what the
// program shows), the source files and everything the tool writes out are
// UTF-8. Conversions go through the program's own code page table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/cp437.h"

namespace quendar {

// Where a UTF-8 text could not be converted, and why.
struct EncodingProblem {
    int line = 1;    // 1-based
    int column = 1;  // 1-based, in characters
    std::string message;
};

// A UTF-8 source text as code page 437 bytes. ASCII stays as it is (control
// characters included, for the source checks to judge); a leading byte-order
// mark is dropped. Invalid UTF-8, and a character with no code page 437 form
// the program shows as text, is a problem at its line and column.
struct Cp437Text {
    std::string bytes;
    std::optional<EncodingProblem> problem;  // the first one; bytes then hold '?' in its place
};
Cp437Text utf8ToCp437(std::string_view utf8);

// Code page 437 bytes as UTF-8 (io's cp437ToUtf8) is the exact way back
// of utf8ToCp437.

// Code page 437 bytes as UTF-8 for a terminal, a CSV file or a message:
// control characters (0-31 and 127) become visible escapes such as \x1b,
// by the programs' one rule (io/shown_text.h).
std::string visibleText(std::string_view bytes);

// A path or other text of the user's own, for a message: shownText, every
// byte but the controls kept.
std::string visiblePath(std::string_view text);

// The longest part of a text that a message quotes, in bytes.
constexpr std::size_t maxQuotedBytes = 80;

// A text from outside (a term, a value of a source file, an argument) in
// double quotes for a message: at most its first 80 bytes, never cutting a
// UTF-8 character; a longer one is followed by "..." and its length. The
// bytes are kept as they are, for visibleText or visiblePath to show.
std::string quotedInput(std::string_view text);

}  // namespace quendar
