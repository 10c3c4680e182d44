// Filling a text into lines of a source file so that joining the lines again
// with single blanks gives back exactly the same text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendar {

// Lines of at most `firstWidth` (the first) and `width` (the others)
// characters where the words allow; lines break only at a single blank that
// stands between two other characters, and that blank is dropped.
std::vector<std::string> fillLines(std::string_view text, int firstWidth, int width);

// Blanks removed from both ends.
std::string trimBlanks(std::string_view text);

}  // namespace quendar
