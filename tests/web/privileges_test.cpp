// Whom the server runs as: never a session as root.
#include "web/process/privileges.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quendar::web {
namespace {

// chooseUser is given the effective user id, the requested name and a look-up over a small map, so
// its rules are tested without being root or needing real accounts. Each case ends in one of three
// ways: a refusal, a switch to another user, or staying as is.
TEST(UserChoiceTest, NeverASessionAsRoot) {
    const std::map<std::string, UserAccount> accounts{
        {"root", {"root", 0, 0}}, {"nobody", {"nobody", 65534, 65534}}, {"alice", {"alice", 1000, 1000}}};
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
    // For user 1000, asking for "alice" is asking for itself, so nothing changes. Asking for
    // "root" is refused as root whoever asks, ahead of the rule that only root can switch.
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
        if (c.refusal) {
            EXPECT_NE(choice.refusal.find(c.refusal), std::string::npos) << label << ": " << choice.refusal;
            // A refusal must not also carry a user to switch to.
            EXPECT_FALSE(choice.switchTo) << label;
            continue;
        }
        EXPECT_EQ(choice.refusal, "") << label;
        // Stops here on a mismatch, because the next check reads the name out of the optional.
        ASSERT_EQ(choice.switchTo.has_value(), c.switchTo != nullptr) << label;
        if (c.switchTo) {
            EXPECT_EQ(choice.switchTo->name, c.switchTo) << label;
        }
    }
}

}  // namespace
}  // namespace quendar::web
