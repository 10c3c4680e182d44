// Small helpers for writing whole lines to the screen or the printer.
#pragma once

#include <string_view>

#include "io/item_rules.h"

namespace quendar {

// `count` line ends: empty lines.
void writeEmptyLines(OutputStream& out, int count);
// `text` from `column` on, then a line end.
void writeLineAt(OutputStream& out, int column, std::string_view text);

}  // namespace quendar
