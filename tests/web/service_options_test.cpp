// The command line and the settings file of quendar-web, its help, and the
// metrics text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "web/server/metrics.h"
#include "web/options/web_options.h"

namespace quendar::web {
namespace {

// The program name goes in first because real arguments start at argv[1]. Pointers are collected
// only after that insert, which may move the strings, and they stay good until the call returns,
// since `args` outlives it.
ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quendar-web");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Holds a settings file for as long as the test needs it. The stream is a temporary, so it is
// flushed and closed before the constructor returns and the parser reads the whole text. The
// process id keeps test processes running side by side apart, but two of these alive in one
// process would share a path.
struct SettingsFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quendar-web-test-" + std::to_string(::getpid()) + ".conf");
    explicit SettingsFile(const std::string& text) { std::ofstream(path) << text; }
    ~SettingsFile() { std::filesystem::remove(path); }
};

TEST(ServiceOptionsTest, TheSettingsFileSetsOptionsAndTheCommandLineWins) {
    const std::string db = std::filesystem::temp_directory_path().string();
    SettingsFile file("# the service's settings\n"
                      "database = " + db + "\n"
                      "listen = 127.0.0.1:9000\n"
                      "resume-grace = 0\n"
                      "drain-timeout = 5\n"
                      "metrics-listen = 127.0.0.1:9100\n"
                      "allowed-host = [\"a.example\", \"b.example\"]\n");
    // `listen` is given in both places, with port 9000 in the file and 9001 here, so the port read
    // back tells which one won.
    const auto parsed = parse({"--config", file.path.string(), "--listen", "127.0.0.1:9001"});
    ASSERT_TRUE(parsed.options);
    const WebOptions& o = *parsed.options;
    EXPECT_EQ(o.listen.port, 9001);
    // 0 and 5 differ from the defaults of 300 and 60, so these values can only have come from the
    // file.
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
    // Every row has a good database, so the option after it is the one at fault, and `args[2]`
    // names it when a check fails.
    const std::vector<std::vector<std::string>> wrong = {
        {"--database", db, "--metrics-listen", "localhost:9100"},
        {"--database", db, "--resume-grace", "-1"},
        {"--database", db, "--config", "/nonexistent/quendar-web.conf"},
    };
    for (const auto& args : wrong) {
        std::fflush(stderr);
        EXPECT_EQ(parse(args).exitStatus, 2) << args[2];
    }
}

TEST(ServiceOptionsTest, TheHelpIsInPlainWords) {
    testing::internal::CaptureStdout();
    const auto parsed = parse({"--help"});
    // The capture ends before the first check, so that a failure's message reaches the real
    // output.
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(parsed.exitStatus, 0);
    for (const char* option : {"--config FILE", "--database DIR", "--resume-grace SECONDS", "--drain-timeout SECONDS",
                               "--metrics-listen HOST:PORT", "--user NAME", "--max-sessions-per-client N"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The search is for plain substrings, case included: "--database DIR" passes because a space
    // stands before DIR, where ":DIR" would fail.
    for (const char* note : {"TEXT", "INT:", "UINT", "REQUIRED", ":DIR", "Print this help"})
        EXPECT_EQ(help.find(note), std::string::npos) << note;
}

TEST(MetricsTest, PrometheusTextOfEveryCount) {
    // The unlabelled counts all differ, so a value printed under another's name would be noticed.
    // The two end reasons share the value 1 and are told apart by their label.
    Metrics m;
    m.sessionsStarted = 3;
    m.sessionsEnded["program"] = 1;
    m.sessionsEnded["tab closed"] = 1;
    m.refused["full"] = 2;
    m.copiesPrinted = 4;
    m.refusalsNotLogged = 19998;
    m.bytesToPrograms = 10;
    m.bytesFromPrograms = 2000;
    // The running sessions are passed in rather than held in `Metrics`; the 1 agrees with 3
    // started less 2 ended.
    const std::string text = prometheusText(m, 1);
    // The first two entries span two lines, so the type must stand directly above its sample. The
    // closing newline pins the whole number: 10 would not match 100.
    for (const char* line : {"# TYPE quendar_web_sessions gauge\nquendar_web_sessions 1\n",
                             "# TYPE quendar_web_sessions_started_total counter\nquendar_web_sessions_started_total 3\n",
                             "quendar_web_sessions_ended_total{reason=\"program\"} 1\n",
                             "quendar_web_sessions_ended_total{reason=\"tab closed\"} 1\n",
                             "quendar_web_refused_total{reason=\"full\"} 2\n", "quendar_web_copies_printed_total 4\n",
                             "quendar_web_program_input_bytes_total 10\n",
                             "quendar_web_refusals_not_logged_total 19998\n",
                             "quendar_web_program_output_bytes_total 2000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace quendar::web
