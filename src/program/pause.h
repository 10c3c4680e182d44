// The timed pause that holds a message on the screen.
#pragma once

#include "program/program.h"

namespace quendar {

// Pauses for n delay units; keys typed meanwhile stay buffered.
void waitDelayUnits(Program& p, int n);

}  // namespace quendar
