// The gateway's door and bookkeeping rules: the origin check, listen
// addresses, the typing cap and where printed copies begin and end.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "web/copies/printed_copies.h"
#include "web/limits/input_limit.h"
#include "web/http/origin.h"
#include "web/secrets/session_secret.h"
#include "web/options/web_options.h"

namespace quendar::web {
namespace {

// Tests small rules one by one, mostly on plain values: a table of inputs for the origin and
// address checks, and a sequence of calls for the limit and the ledger. Those two keep state
// between calls, so their lines depend on the ones before and cannot be reordered. The folder test
// works on real files in a fresh directory under /tmp and has to wait for removals before it
// looks.
TEST(OriginTest, OnlyThePagesOwnOriginMatches) {
    struct Case {
        const char* origin;
        const char* host;
        bool matches;
    };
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

TEST(ListenAddressTest, NumericHostAndPortOnly) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        unsigned short port;
    };
    // The port must be there, be digits to the end and fit 16 bits; a bracketed host loses its
    // brackets in the result and needs a colon after them.
    const Case cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"0.0.0.0:0", true, "0.0.0.0", 0},
        {"[::1]:9000", true, "::1", 9000},
        {"::1:9000", false, "", 0},
        {"localhost:8080", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:80x", false, "", 0},
        {":8080", false, "", 0},
        {"[::1]9000", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto parsed = parseListenAddress(c.text);
        // Stops the test at the first wrong verdict, so a row expected to be valid is never read
        // from an empty result.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

TEST(InputLimitTest, ABurstIsTakenThenTheRateRefillsIt) {
    using namespace std::chrono_literals;
    // Times are made up and passed in, so the test needs no sleeping and the refill sums come out
    // exact.
    const auto t0 = InputLimit::Clock::time_point{} + 1h;
    InputLimit limit(100, 100, t0);
    EXPECT_TRUE(limit.take(60, t0));
    // 60 + 40 uses up the burst of 100 exactly, so even one more byte is refused at the same
    // instant.
    EXPECT_TRUE(limit.take(40, t0));
    EXPECT_FALSE(limit.take(1, t0)) << "over the burst";
    EXPECT_FALSE(limit.take(30, t0 + 200ms)) << "only 20 bytes came back in 0.2 s";
    // The refused 30 cost nothing: the 20 bytes that 0.2 s brings at 100 a second are still there
    // to take.
    EXPECT_TRUE(limit.take(20, t0 + 200ms));
    // Another 9.8 s would bring 980 bytes, but the store stops at 100, which this take empties.
    EXPECT_TRUE(limit.take(100, t0 + 10s)) << "refilled, but never past the burst";
    EXPECT_FALSE(limit.take(1, t0 + 10s));
    EXPECT_FALSE(limit.take(101, t0 + 1h)) << "more than the burst never fits";
}

TEST(CopyLedgerTest, EachCloseThatGrewTheFileEndsOneCopy) {
    CopyLedger ledger;
    EXPECT_FALSE(ledger.closedAt(0)) << "opened and closed with nothing printed";
    // closedAt is given the file's size at the close; a copy runs from the previous end to that
    // size, here 0 to 500 and next 500 to 1300, which makes 800 bytes.
    EXPECT_TRUE(ledger.closedAt(500));
    EXPECT_FALSE(ledger.closedAt(500)) << "closed again with nothing more";
    EXPECT_TRUE(ledger.closedAt(1300));
    ASSERT_EQ(ledger.copies.size(), 2u);
    EXPECT_EQ(ledger.copies[0].offset, 0u);
    EXPECT_EQ(ledger.copies[0].size, 500u);
    EXPECT_EQ(ledger.copies[1].offset, 500u);
    EXPECT_EQ(ledger.copies[1].size, 800u);
    // A file made afresh (removed between copies): the next copy starts at 0.
    EXPECT_TRUE(ledger.closedAt(200));
    // 200 is less than the last end of 1300, which is how a new file is told from a grown one.
    EXPECT_EQ(ledger.copies[2].offset, 0u);
    EXPECT_EQ(ledger.copies[2].size, 200u);
}

TEST(CopyFolderTest, AGivenUpFolderIsGoneWithItsCopiesOnceRemovalsAreWaitedFor) {
    // A writable array, because mkdtemp puts the real name over the X's in place.
    char pattern[] = "/tmp/copy-folder-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string parent = pattern;
    boost::asio::io_context io;
    std::vector<std::string> made;
    {
        CopyWatcher watcher(io, parent + "/copies");
        for (int i = 0; i < 3; ++i) {
            // Lives for one round of the loop, so each folder is given up before the next is made;
            // the paths are kept in made for the checks.
            CopyFolder folder(watcher, parent, "session" + std::to_string(i));
            std::ofstream(folder.printerPath()) << "a printed copy\n";
            std::ofstream(folder.path() + "/note") << "left by the program\n";
            // The link leads out of the folder to a directory that must outlast it: removal has to
            // take the link and leave its target.
            std::filesystem::create_symlink(parent + "/copies", folder.path() + "/link");
            made.push_back(folder.path());
            made.push_back(folder.printerPath());
        }
        // Giving up a folder does not promise that it is gone yet; without this wait the checks
        // below could run too early.
        waitForFolderRemovals();
    }
    for (const std::string& path : made) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_empty(parent + "/copies")) << "a link was followed";
    // Removes only an empty directory; after it, anything still in parent is a leftover of the
    // folders.
    std::filesystem::remove(parent + "/copies");
    EXPECT_TRUE(std::filesystem::is_empty(parent));
    std::filesystem::remove_all(parent);
}

TEST(TokenTest, SixtyFourHexDigitsEachTimeNew) {
    const std::string a = newSecret();
    const std::string b = newSecret();
    EXPECT_EQ(a.size(), 64u);
    // Only lower-case digits pass; an upper-case A to F would be found here.
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quendar::web
