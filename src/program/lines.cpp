/*
 * Builds whole-line output from the stream calls; a count of zero or less writes nothing.
 */
#include "program/lines.h"

namespace quendar {

void writeEmptyLines(OutputStream& out, int count) {
    for (int i = 0; i < count; ++i) endLine(out);
}

void writeLineAt(OutputStream& out, int column, std::string_view text) {
    tabTo(out, column);
    writeText(out, text);
    endLine(out);
}

}  // namespace quendar
