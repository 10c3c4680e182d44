// The answers typed at a menu's prompt and at a listing's pause.
#pragma once

#include <string_view>

#include "program/program.h"

namespace quendar {

// The prompt at column 10, then one typed line, as typed, into menuAnswer.
void readMenuAnswer(Program& p, std::string_view prompt);
// Upper-cases a one-character menuAnswer "a"-"z"; anything else stays.
void upperCaseAnswer(Program& p);

// True for an answer at a listing's pause that stops the listing: one that
// begins with "S" or "s".
inline bool stopsListing(std::string_view answer) {
    return !answer.empty() && (answer.front() == 'S' || answer.front() == 's');
}

}  // namespace quendar
