// What a session's start does at the machine's limits: the rules behind the
// "full" notice and the log's "limit met" line.
#include "web/process/start_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

namespace quendar::web {
namespace {

// Checks how a failure at a session's start is sorted and then reported. limitMet takes the step
// that failed and its errno and gives the limit that was met, or Limit::None. describeStartFailure
// takes the exception itself and gives two texts, one for the page and one for the log. Both tests
// walk a table of cases, so a new rule is covered by adding a row.
TEST(StartLimitTest, EachFailureNamesTheLimitItMet) {
    struct Case {
        StartStep step;
        int error;
        Limit limit;
    };
    // The step matters as much as the errno. ENOSPC is a limit when a pseudo-terminal is opened
    // but not when a folder is made, and EIO counts for PseudoTerminal but not for Terminal, so a
    // rule keyed on errno alone would fail these rows.
    const Case cases[] = {
        {StartStep::Accept, EMFILE, Limit::Descriptors},
        {StartStep::Accept, ENFILE, Limit::SystemFiles},
        {StartStep::Accept, ENOBUFS, Limit::Memory},
        {StartStep::Accept, EPERM, Limit::None},                      // a firewall's refusal
        {StartStep::PseudoTerminal, ENOSPC, Limit::PseudoTerminals},  // kernel.pty.max reached
        {StartStep::PseudoTerminal, EIO, Limit::PseudoTerminals},
        {StartStep::PseudoTerminal, EMFILE, Limit::Descriptors},
        {StartStep::PseudoTerminal, ENFILE, Limit::SystemFiles},
        {StartStep::Terminal, EMFILE, Limit::Descriptors},
        {StartStep::Terminal, EIO, Limit::None},
        {StartStep::Folder, EMFILE, Limit::Descriptors},
        {StartStep::Folder, ENOSPC, Limit::None},  // a full disk is not the service being full
        {StartStep::Folder, EACCES, Limit::None},
        {StartStep::Spawn, EAGAIN, Limit::Processes},
        {StartStep::Spawn, ENOMEM, Limit::Memory},
        {StartStep::Spawn, EMFILE, Limit::Descriptors},
        {StartStep::Spawn, ENOENT, Limit::None},  // a missing program is no limit
        {StartStep::Spawn, EACCES, Limit::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limitMet(c.step, c.error), c.limit) << "step " << static_cast<int>(c.step) << " errno " << c.error;
}

TEST(StartLimitTest, AtALimitThePageHearsFullAndTheLogNamesTheLimit) {
    struct Case {
        // An exception_ptr lets one table hold exceptions of unrelated types and keeps each alive
        // until its row is checked.
        std::exception_ptr thrown;
        const char* page;
        const char* log;
    };
    // Not each exception carries a step: bad_alloc has neither step nor errno and still counts as
    // memory, and a plain system_error with ENFILE is recognised by its errno.
    const Case cases[] = {
        {std::make_exception_ptr(StartError(StartStep::PseudoTerminal, ENOSPC, "posix_openpt")), "{\"type\":\"full\"}",
         "limit met: pseudo-terminals (kernel.pty.max)"},
        {std::make_exception_ptr(StartError(StartStep::Spawn, EAGAIN, "cannot run quendar")), "{\"type\":\"full\"}",
         "limit met: processes"},
        {std::make_exception_ptr(StartError(StartStep::Terminal, EMFILE, "open /dev/pts/3")), "{\"type\":\"full\"}",
         "limit met: descriptors (RLIMIT_NOFILE)"},
        {std::make_exception_ptr(std::bad_alloc()), "{\"type\":\"full\"}", "limit met: memory"},
        {std::make_exception_ptr(std::system_error(ENFILE, std::generic_category(), "eventfd")), "{\"type\":\"full\"}",
         "limit met: descriptors (fs.file-max)"},
        {std::make_exception_ptr(StartError(StartStep::Spawn, ENOENT, "cannot run /nowhere/quendar")),
         "{\"type\":\"ended\",\"reason\":\"failed\"}",
         "quendar-web: cannot start a session: cannot run /nowhere/quendar: No such file or directory"},
        {std::make_exception_ptr(std::runtime_error("odd")), "{\"type\":\"ended\",\"reason\":\"failed\"}",
         "quendar-web: cannot start a session: odd"},
    };
    for (const Case& c : cases) {
        // At a limit the log line names the limit and leaves out the exception's own text, such as
        // "posix_openpt". Otherwise the line ends with that text, which for ENOENT includes the
        // system's message.
        const StartFailure failure = describeStartFailure(c.thrown);
        EXPECT_EQ(failure.pageMessage, c.page) << c.log;
        EXPECT_EQ(failure.logLine, c.log);
    }
}

}  // namespace
}  // namespace quendar::web
