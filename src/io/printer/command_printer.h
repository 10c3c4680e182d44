// A printer that is a command, such as a print spooler's "lp -d office":
// each printed copy is the standard input of a fresh run of
// /bin/sh -c COMMAND, so that each copy becomes one job. The command is
// started at the copy's first character and waited for at its end.
//
// The command sees nothing of the session but the copy: its standard output
// goes nowhere, its standard error is kept for the message after a failure,
// it inherits no other open file, runs in a process group of its own with
// the default signal dispositions, and gets only a short list of the
// environment's variables (PATH, HOME, the user's names, the time zone, the
// temporary folder, the spooler's own and a plain locale).
//
// The program ignores SIGPIPE, so that a command that stops reading is an
// error of the write, not the end of the program.
//
// Failures map to the printer's errors: the command cannot be started, or
// the shell cannot find or run it (status 127 or 126) -> "Device
// Unavailable"; it ends with any other status than 0, is killed, or stops
// reading before the copy's end -> "Device Fault"; it takes nothing, or does
// not end after its input has ended, within the time limit -> "Device
// Timeout" (and it is killed).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "io/file_descriptor.h"
#include "io/printer/printer.h"

namespace quendar {

struct CommandPrinterSink final : PrinterSink {
    CommandPrinterSink(std::string commandLine, int timeout);
    ~CommandPrinterSink() override;
    CommandPrinterSink(const CommandPrinterSink&) = delete;
    CommandPrinterSink& operator=(const CommandPrinterSink&) = delete;

    void write(std::string_view bytes, Here where) override;
    void endCopy(Here where) override;
    void close() override;

    std::string command;
    int timeoutMs;
    // The run of the command for the copy being printed, while there is one.
    pid_t child = -1;
    FileDescriptor input;     // the write end of its standard input
    FileDescriptor endWatch;  // a pidfd, readable once it has ended (none if the kernel has none)
    FileDescriptor errors;    // a memory file holding its standard error
};

// The environment a printer command gets, from the program's own
// `environment` (NAME=VALUE entries).
std::vector<std::string> commandEnvironment(const std::vector<std::string>& environment);

}  // namespace quendar
