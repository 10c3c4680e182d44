// Writing a printed copy's bytes to a destination that may be slow: a
// non-blocking descriptor written with waits of no more than the printer's
// time limit, and the one way the sinks wait on their destination. Used by
// the file and the command sinks.
#pragma once

#include <chrono>
#include <string_view>

#include "io/printer/printer.h"

namespace quendar {

using PrinterDeadline = Clock::TimePoint;

// The sink's clock (see PrinterSink::clock).
Clock& sinkClock(const PrinterSink& sink);
// The deadline for a step that may take `timeoutMs` from now.
PrinterDeadline printerDeadline(const PrinterSink& sink, int timeoutMs);
// Milliseconds left before `deadline`, 0 once it has passed.
int millisLeft(const PrinterSink& sink, PrinterDeadline deadline);

// Waits up to `ms` for `events` (POLLOUT, POLLIN) on `fd`. The sink's
// beforeWait runs with the signals from outside held back, and the wait lets
// them in again as it starts, so that a stop request arriving between the
// two still ends it.
void waitOnDestination(const PrinterSink& sink, int fd, short events, int ms);

// Writes all of `bytes` to the non-blocking `fd`, waiting for room while the
// deadline allows. Returns 0 when every byte was taken, else the errno of
// the failure: ETIMEDOUT when the destination took nothing more in time.
// What was taken before a failure stays taken.
int writeBefore(const PrinterSink& sink, int fd, std::string_view bytes, PrinterDeadline deadline);

}  // namespace quendar
