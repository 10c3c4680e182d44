/*
 * Stores a typed menu choice in menuAnswer, which upperCaseAnswer then edits in place.
 */
#include "program/answer_line.h"

#include "io/line_entry.h"
#include "program/menu_header.h"

namespace quendar {

void readMenuAnswer(Program& p, std::string_view prompt) {
    tabTo(p.console, menuPromptColumn);
    writeText(p.console, prompt);
    p.state.menuAnswer = readLine(p.console);
}

void upperCaseAnswer(Program& p) {
    std::string& answer = p.state.menuAnswer;
    if (answer.size() != 1) return;
    const unsigned char c = static_cast<unsigned char>(answer[0]);
    // ASCII small letters lie 32 above their capitals, so 's' (115) becomes 'S' (83).
    if (c >= 'a' && c <= 'z') answer[0] = static_cast<char>(c - 32);
}

}  // namespace quendar
