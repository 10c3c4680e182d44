// Outside text (a path, a command's message) made safe to show on a
// terminal: nothing in it can act as a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace quendar {

// Bytes below 32 and 127 are written as \xNN, a backslash as "\\"; all
// other bytes stay as they are.
std::string shownText(std::string_view text);

}  // namespace quendar
