// The help of quendar-web: every option of the table with its default, in
// plain words and without the option library's type notes.
#include "web/options/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/options/option_table.h"
#include "web/options/web_options.h"
#include "web_test_support.h"

namespace quendar::web {
namespace {

TEST(ServiceOptionsTest, TheHelpIsInPlainWords) {
    // GoogleTest allows one capture of stdout at a time, so each start needs its GetCapturedStdout
    // before another capture begins.
    testing::internal::CaptureStdout();
    const auto parsed = parse({"--help"});
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(parsed.exitStatus, 0);
    for (const char* option : {"--config FILE", "--database DIR", "--resume-grace SECONDS", "--drain-timeout SECONDS",
                               "--metrics-listen HOST:PORT", "--user NAME", "--max-sessions-per-client N"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // These must be absent from the whole text. ":DIR" is sought with its colon because a bare
    // "DIR" rightly stands in "--database DIR".
    for (const char* note : {"TEXT", "INT:", "UINT", "REQUIRED", ":DIR", "Print this help"})
        EXPECT_EQ(help.find(note), std::string::npos) << note;
}

// The expected text is built from the option table itself, so a new row is checked without a
// change here.
TEST(OptionTableTest, TheHelpListsEveryRowAndItsDefault) {
    testing::internal::CaptureStdout();
    const char* argv[] = {"quendar-web", "--help"};
    EXPECT_EQ(parseCommandLine(2, argv).exitStatus, 0);
    const std::string help = testing::internal::GetCapturedStdout();
    for (const OptionRow& row : optionTable()) {
        // The help row alone has a short form, printed ahead of the long one.
        std::string option = row.name == "help" ? "-h,--help" : "--" + std::string(row.name);
        if (!row.value.empty()) option += " " + std::string(row.value);
        // The spaces around the option make it match as a whole: without the last one, an option
        // that takes no value could be found as the start of a longer name.
        EXPECT_NE(help.find("  " + option + " "), std::string::npos) << option;
        if (!row.fallback.empty()) {
            EXPECT_NE(help.find("(default: " + std::string(row.fallback) + ")"), std::string::npos) << option;
        }
    }
}

}  // namespace
}  // namespace quendar::web
