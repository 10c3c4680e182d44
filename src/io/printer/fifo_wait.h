// Waiting for a named pipe's reader: a printer destination that is a FIFO
// can only be opened for writing once some program has it open for reading.
#pragma once

#include <string>

#include "io/file_descriptor.h"
#include "io/printer/printer_output.h"

namespace quendar {

// Opens the FIFO at `path` for writing with `flags` (non-blocking) as soon
// as it has a reader, waiting no longer than `deadline`. The wait sleeps in
// the kernel until a reader comes, the deadline passes or a signal arrives
// (the sink's beforeWait runs first, as for every wait on a destination),
// so it takes no time and no wake-ups of its own while nothing happens.
// Returns the descriptor, or none with errno set: ETIMEDOUT when no reader
// came in time, ENXIO when `path` is not a FIFO (a device with nothing
// behind it), or the open's own error. A stop request from beforeWait
// passes through.
FileDescriptor openFifoOnceRead(const PrinterSink& sink, const std::string& path, int flags, PrinterDeadline deadline);

}  // namespace quendar
