// Outside text (a path, a command's message, a value read from a file)
// made safe to show on a terminal: nothing in it can act as a control
// sequence. The one rule for both programs' messages and the tool's output.
#pragma once

#include <string>
#include <string_view>

namespace quendar {

// Bytes below 32 and 127 are written as \xNN (lower-case hex); all other
// bytes, a backslash among them, stay as they are. Text shown once is shown
// again unchanged, so a message that quotes a shown text can itself be shown.
std::string shownText(std::string_view text);

}  // namespace quendar
