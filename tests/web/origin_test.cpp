// The host and origin rules: the Host names the server answers for, and the
// origin a session's upgrade must come from.
#include "web/http/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendar::web {
namespace {

// Each row is one Host header put to hostServed with the address and port listened on and the
// names allowed. The rows that are refused matter as much as those served: a malformed header,
// such as one with a trailing blank, a user part or an unclosed bracket, is refused even where it
// contains a good name.
TEST(HostRuleTest, OnlyTheNamesOfThisServerAreAnswered) {
    struct Case {
        const char* host;
        const char* listen;
        // A Host without a port stands for port 80 here, so "localhost" is served at 80 and
        // refused at 8080.
        unsigned short port;
        // Names served besides the server's own. They are compared whole and without regard to
        // case, so "quendar.example" covers "Quendar.Example:443" but not "sub.quendar.example".
        std::vector<std::string> allowed;
        bool served;
    };
    // With no names allowed, a row shows the rule for the server's own names alone.
    const std::vector<std::string> none;
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080, none, true},
        {"localhost:8080", "127.0.0.1", 8080, none, true},
        {"LocalHost.:8080", "127.0.0.1", 8080, none, true},
        {"[::1]:8080", "127.0.0.1", 8080, none, true},
        {"192.0.2.5:8080", "192.0.2.5", 8080, none, true},
        {"[2001:db8::5]:8080", "2001:db8::5", 8080, none, true},
        {"localhost", "127.0.0.1", 80, none, true},
        // Another port of the same name is another server.
        {"localhost:8081", "127.0.0.1", 8080, none, false},
        {"localhost", "127.0.0.1", 8080, none, false},
        // A rebinding: an outside name now pointed at this address.
        {"attacker.example:8080", "127.0.0.1", 8080, none, false},
        {"localhost.attacker.example:8080", "127.0.0.1", 8080, none, false},
        {"192.0.2.9:8080", "0.0.0.0", 8080, none, false},
        {"", "127.0.0.1", 8080, none, false},
        {"localhost:8080 ", "127.0.0.1", 8080, none, false},
        {"local host:8080", "127.0.0.1", 8080, none, false},
        {"localhost:", "127.0.0.1", 8080, none, false},
        {"localhost:99999", "127.0.0.1", 8080, none, false},
        {"[::1", "127.0.0.1", 8080, none, false},
        {"::1:8080", "127.0.0.1", 8080, none, false},
        {"user@localhost:8080", "127.0.0.1", 8080, none, false},
        // Named hosts: without a port at any port, with one at that port only.
        {"quendar.example", "127.0.0.1", 8080, {"quendar.example"}, true},
        {"Quendar.Example:443", "127.0.0.1", 8080, {"quendar.example"}, true},
        {"quendar.example:8443", "127.0.0.1", 8080, {"quendar.example:8443"}, true},
        {"quendar.example:9000", "127.0.0.1", 8080, {"quendar.example:8443"}, false},
        {"other.example", "127.0.0.1", 8080, {"quendar.example", "b.example"}, false},
        {"b.example", "127.0.0.1", 8080, {"quendar.example", "b.example"}, true},
        {"sub.quendar.example", "127.0.0.1", 8080, {"quendar.example"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostServed(c.host, c.listen, c.port, c.allowed), c.served)
            << "Host " << c.host << " at " << c.listen << ":" << c.port;
}

TEST(OriginTest, OnlyThePagesOwnOriginMatches) {
    struct Case {
        const char* origin;
        const char* host;
        bool matches;
    };
    // "null" is what a browser sends for a page with an opaque origin, and it matches no host. The
    // last row keeps an empty origin host from matching an empty Host.
    const Case cases[] = {
        {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"https://survey.example", "survey.example", true},
        {"http://Survey.Example:8080", "survey.example:8080", true},
        {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
        {"http://evil.example", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false},
        {"http://user@127.0.0.1:8080", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080/", "127.0.0.1:8080", false},
        {"ws://127.0.0.1:8080", "127.0.0.1:8080", false},
        {"null", "127.0.0.1:8080", false},
        {"", "127.0.0.1:8080", false},
        {"http://", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(originMatchesHost(c.origin, c.host), c.matches) << c.origin << " for " << c.host;
}

}  // namespace
}  // namespace quendar::web
