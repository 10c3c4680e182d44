// The command line of quendar-web with its settings file, its defaults and
// its wrong values, and the listen addresses it takes.
#include "web/options/web_options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "web_test_support.h"

namespace quendar::web {
namespace {

// Checks how arguments and a settings file become a WebOptions, and which inputs are refused. Most
// tests go through the parse helper, which puts the program's name first; one calls
// parseCommandLine itself with a hand-built argv. SettingsFile supplies the file for --config and
// removes it when its scope ends, so it has to outlive the parse. The last test takes
// parseListenAddress alone through a table.
struct SettingsFile {
    // The process id keeps test processes running side by side apart; two of these alive in one
    // process would share the file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quendar-web-test-" + std::to_string(::getpid()) + ".conf");
    // The unnamed stream is destroyed at the end of the statement, so the text is written out and
    // closed before a parser opens the file.
    explicit SettingsFile(const std::string& text) { std::ofstream(path) << text; }
    ~SettingsFile() { std::filesystem::remove(path); }
};

TEST(ServiceOptionsTest, TheSettingsFileSetsOptionsAndTheCommandLineWins) {
    const std::string db = std::filesystem::temp_directory_path().string();
    SettingsFile file(
        "# the service's settings\n"
        "database = " +
        db +
        "\n"
        "listen = 127.0.0.1:9000\n"
        "resume-grace = 0\n"
        "drain-timeout = 5\n"
        "metrics-listen = 127.0.0.1:9100\n"
        "allowed-host = [\"a.example\", \"b.example\"]\n");
    // Only listen is given twice, 9000 in the file and 9001 here, so the port shows which source
    // wins.
    const auto parsed = parse({"--config", file.path.string(), "--listen", "127.0.0.1:9001"});
    ASSERT_TRUE(parsed.options);
    const WebOptions& o = *parsed.options;
    EXPECT_EQ(o.listen.port, 9001);
    // Zero is a value of its own here: were it taken as unset, the default of 300 would show.
    EXPECT_EQ(o.resumeGrace.count(), 0);
    EXPECT_EQ(o.drainTimeout.count(), 5);
    ASSERT_TRUE(o.metricsListen);
    EXPECT_EQ(o.metricsListen->port, 9100);
    EXPECT_EQ(o.allowedHosts, (std::vector<std::string>{"a.example", "b.example"}));
}

TEST(ServiceOptionsTest, DefaultsAndWrongValues) {
    const std::string db = std::filesystem::temp_directory_path().string();
    const auto plain = parse({"--database", db});
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->resumeGrace.count(), 300);
    EXPECT_EQ(plain.options->drainTimeout.count(), 60);
    EXPECT_FALSE(plain.options->metricsListen);
    // Each row has a usable database and one wrong thing: a host name instead of a number, a
    // negative time, a settings file that does not exist.
    const std::vector<std::vector<std::string>> wrong = {
        {"--database", db, "--metrics-listen", "localhost:9100"},
        {"--database", db, "--resume-grace", "-1"},
        {"--database", db, "--config", "/nonexistent/quendar-web.conf"},
    };
    for (const auto& args : wrong) {
        std::fflush(stderr);
        // args[2] is the option at fault in each row, so a failure names it.
        EXPECT_EQ(parse(args).exitStatus, 2) << args[2];
    }
}

TEST(OptionTableTest, TheTablesDefaultsAreTheSettingsDefaults) {
    const std::string db = std::filesystem::temp_directory_path().string();
    const char* argv[] = {"quendar-web", "--database", db.c_str()};
    const auto parsed = parseCommandLine(3, argv);
    ASSERT_TRUE(parsed.options);
    const WebOptions& o = *parsed.options;
    // Left as constructed, to hold the struct's initial values; a default changed in only one of
    // the two places fails below.
    const WebOptions unset;
    EXPECT_EQ(o.listen.host, unset.listen.host);
    EXPECT_EQ(o.listen.port, unset.listen.port);
    EXPECT_EQ(o.maxSessions, unset.maxSessions);
    EXPECT_EQ(o.maxSessionsPerClient, unset.maxSessionsPerClient);
    EXPECT_EQ(o.maxStartsPerMinute, unset.maxStartsPerMinute);
    EXPECT_EQ(o.maxConnections, unset.maxConnections);
    EXPECT_EQ(o.maxConnectionsPerClient, unset.maxConnectionsPerClient);
    EXPECT_EQ(o.idleTimeout, unset.idleTimeout);
    EXPECT_EQ(o.resumeGrace, unset.resumeGrace);
    EXPECT_EQ(o.keepCopies, unset.keepCopies);
    EXPECT_EQ(o.drainTimeout, unset.drainTimeout);
}

TEST(ListenAddressTest, NumericHostAndPortOnly) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        unsigned short port;
    };
    // IPv6 needs brackets, since in ::1:9000 the port cannot be told from the address. Port 0
    // passes, while 65536 is one more than 16 bits hold.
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
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        // Refused rows end here; their empty host and zero port are only fillers.
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace quendar::web
