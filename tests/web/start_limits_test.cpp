// What a session's start does at the machine's limits, and whom the server
// runs as: the rules behind the "full" notice, the log's "limit met" line and
// the refusal to run sessions as root.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "web/process/start_failure.h"
#include "web/process/privileges.h"

namespace quendar::web {
namespace {

// Checks the decisions around starting sessions, with tables of inputs and expected results.
// limitMet sorts a failed step and its errno into a limit, and describeStartFailure turns a thrown
// exception into a message for the page and a line for the log. chooseUser decides from the
// effective user id, the requested name and a look-up function whether to stay, to switch or to
// refuse. No session is started and no user is switched: errors and accounts are made up in the
// tests.
TEST(StartLimitTest, EachFailureNamesTheLimitItMet) {
    struct Case {
        StartStep step;
        int error;
        Limit limit;
    };
    // Rows with the same errno under different steps pin down that both are looked at: EMFILE
    // means descriptors at each step listed with it, while ENOSPC is a limit for PseudoTerminal
    // and none for Folder.
    const Case cases[] = {
        {StartStep::Accept, EMFILE, Limit::Descriptors},
        {StartStep::Accept, ENFILE, Limit::SystemFiles},
        {StartStep::Accept, ENOBUFS, Limit::Memory},
        {StartStep::Accept, EPERM, Limit::None},  // a firewall's refusal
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
        EXPECT_EQ(limitMet(c.step, c.error), c.limit)
            << "step " << static_cast<int>(c.step) << " errno " << c.error;
}

TEST(StartLimitTest, AtALimitThePageHearsFullAndTheLogNamesTheLimit) {
    struct Case {
        std::exception_ptr thrown;
        const char* page;
        const char* log;
    };
    // The rows cover StartError, which carries its step, and standard exceptions, which do not. A
    // runtime_error matches no limit, so the page hears "failed" and the log repeats its text,
    // "odd".
    const Case cases[] = {
        {std::make_exception_ptr(StartError(StartStep::PseudoTerminal, ENOSPC, "posix_openpt")),
         "{\"type\":\"full\"}", "limit met: pseudo-terminals (kernel.pty.max)"},
        {std::make_exception_ptr(StartError(StartStep::Spawn, EAGAIN, "cannot run quendar")), "{\"type\":\"full\"}",
         "limit met: processes"},
        {std::make_exception_ptr(StartError(StartStep::Terminal, EMFILE, "open /dev/pts/3")), "{\"type\":\"full\"}",
         "limit met: descriptors (RLIMIT_NOFILE)"},
        {std::make_exception_ptr(std::bad_alloc()), "{\"type\":\"full\"}", "limit met: memory"},
        {std::make_exception_ptr(std::system_error(ENFILE, std::generic_category(), "eventfd")),
         "{\"type\":\"full\"}", "limit met: descriptors (fs.file-max)"},
        {std::make_exception_ptr(StartError(StartStep::Spawn, ENOENT, "cannot run /nowhere/quendar")),
         "{\"type\":\"ended\",\"reason\":\"failed\"}",
         "quendar-web: cannot start a session: cannot run /nowhere/quendar: No such file or directory"},
        {std::make_exception_ptr(std::runtime_error("odd")), "{\"type\":\"ended\",\"reason\":\"failed\"}",
         "quendar-web: cannot start a session: odd"},
    };
    for (const Case& c : cases) {
        const StartFailure failure = describeStartFailure(c.thrown);
        // Several rows expect the same page message, so the expected log line is printed to tell
        // which one failed.
        EXPECT_EQ(failure.pageMessage, c.page) << c.log;
        EXPECT_EQ(failure.logLine, c.log);
    }
}

TEST(UserChoiceTest, NeverASessionAsRoot) {
    // Accounts held in memory keep the result independent of the users on the machine that runs
    // the test, and make sure that "ghost" is unknown.
    const std::map<std::string, UserAccount> accounts{
        {"root", {"root", 0, 0}}, {"nobody", {"nobody", 65534, 65534}}, {"alice", {"alice", 1000, 1000}}};
    // The map is captured by reference, so it has to outlive this function object. An unknown name
    // gives nullopt, which chooseUser must turn into a refusal.
    const UserLookUp lookUp = [&](const std::string& name) -> std::optional<UserAccount> {
        const auto it = accounts.find(name);
        if (it == accounts.end()) return std::nullopt;
        return it->second;
    };
    struct Case {
        uid_t effective;
        const char* requested;
        const char* switchTo;  // nullptr: stays
        const char* refusal;   // a part of the message; nullptr: runs
    };
    // User 0 is refused without a name and switches when given "nobody". User 1000 asking for
    // alice, its own account, stays without a switch. Asking for root is refused for both, and
    // user 1000 then reads "that is root" and not "only root can run as another user", so the
    // check for root comes first.
    const Case cases[] = {
        {0, "", nullptr, "started as root"},
        {0, "nobody", "nobody", nullptr},
        {0, "root", nullptr, "that is root"},
        {0, "ghost", nullptr, "no such user"},
        {1000, "", nullptr, nullptr},
        {1000, "alice", nullptr, nullptr},
        {1000, "nobody", nullptr, "only root can run as another user"},
        {1000, "root", nullptr, "that is root"},
    };
    for (const Case& c : cases) {
        const UserChoice choice = chooseUser(c.effective, c.requested, lookUp);
        const std::string label = std::to_string(c.effective) + " --user '" + c.requested + "'";
        // Only a fragment of the message is compared, so its wording can grow around it. A refusal
        // must also leave switchTo empty, or a caller that looked at switchTo alone would carry
        // on.
        if (c.refusal) {
            EXPECT_NE(choice.refusal.find(c.refusal), std::string::npos) << label << ": " << choice.refusal;
            EXPECT_FALSE(choice.switchTo) << label;
            continue;
        }
        EXPECT_EQ(choice.refusal, "") << label;
        // This has to be an ASSERT: it leaves the test on a mismatch, so switchTo is read below
        // only when it holds an account.
        ASSERT_EQ(choice.switchTo.has_value(), c.switchTo != nullptr) << label;
        if (c.switchTo) {
            EXPECT_EQ(choice.switchTo->name, c.switchTo) << label;
        }
    }
}

}  // namespace
}  // namespace quendar::web
