// The settings file of --config: what a line may be, and what the file
// itself must be, each fault an error that names the file and the line.
#include "web/options/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "web/options/web_options.h"
#include "web_test_support.h"

namespace quendar::web {
namespace {

// Feeds text and paths to the settings reader and compares its error strings exactly, then runs
// whole command lines through parse. The first two tests hand readSettings text held in memory,
// where f.conf is only the name that errors carry. The other two use real paths, made inside a
// Folder that deletes them when it goes out of scope. An empty error means the input was read.
// Otherwise the error starts with the file's name, followed by the line number when a line is at
// fault.
TEST(SettingsFileTest, EachLineIsACommentABlankOrAKnownSetting) {
    struct Case {
        const char* text;
        const char* error;  // empty: read
    };
    const Case cases[] = {
        {"# a comment\n\n   \nmax-sessions = 5\n", ""},
        {"max-sessions = 5\r\nlisten=127.0.0.1:9000", ""},
        {"max-session = 1\n", "f.conf:1: unknown setting \"max-session\""},
        {"# fine\nmax_sessions = 1\n", "f.conf:2: unknown setting \"max_sessions\""},
        {"[web]\nmax-sessions = 1\n", "f.conf:1: not a setting: give \"name = value\""},
        {"max-sessions = 1\ngarbage\n", "f.conf:2: not a setting: give \"name = value\""},
        {"= 5\n", "f.conf:1: not a setting: give \"name = value\""},
        {"web.max-sessions = 1\n", "f.conf:1: not a setting: give \"name = value\""},
        {"max-sessions =\n", "f.conf:1: \"max-sessions\" has no value"},
        {"config = other.conf\n", "f.conf:1: unknown setting \"config\""},
        {"help = true\n", "f.conf:1: unknown setting \"help\""},
    };
    for (const Case& c : cases) {
        const SettingsFile read = readSettings("f.conf", c.text);
        EXPECT_EQ(read.error, c.error) << c.text;
    }
    // The length is spelled out because a string built from the bare literal would stop at the
    // NUL. The 18 is 16 characters of "max-sessions = 1", the NUL and the newline.
    const std::string withNul("max-sessions = 1\0\n", 18);
    EXPECT_EQ(readSettings("f.conf", withNul).error, "f.conf:1: not a setting (a NUL byte)");
}

TEST(SettingsFileTest, SettingsBecomeOptionsAndAListOneEach) {
    const SettingsFile read = readSettings("f.conf",
                                           "listen = 127.0.0.1:9000\n"
                                           "#max-sessions = 50\n"
                                           "allowed-host = [\"a.example\", \"b.example\"]\n"
                                           "database = \"/srv/a b\"\n");
    ASSERT_EQ(read.error, "");
    // Each element of the array becomes an argument of its own, in file order, and the
    // commented-out line leaves none. The quotes are dropped, and the space in /srv/a b stays
    // within one argument.
    EXPECT_EQ(read.arguments, (std::vector<std::string>{"--listen=127.0.0.1:9000", "--allowed-host=a.example",
                                                        "--allowed-host=b.example", "--database=/srv/a b"}));
    // The names run parallel to the arguments, so a list repeats its name: three settings give
    // four names here.
    EXPECT_EQ(read.names, (std::vector<std::string>{"listen", "allowed-host", "allowed-host", "database"}));
}

// A file of its own in a fresh folder, removed with it.
struct Folder {
    // The process id keeps test programs that run at the same time apart. Two Folders alive in one
    // process would share this directory, and the first to go would empty it for both.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quendar-settings-test-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

TEST(SettingsFileTest, OnlyARegularFileOfBoundedSizeIsRead) {
    Folder folder;
    // A plain blocking open of a pipe for reading waits for a writer, and none comes here, so a
    // reader that opened it that way would hang instead of reporting an error.
    const std::string fifo = (folder.path / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One byte over the limit is refused and exactly the limit is read. The filler is all '#', so
    // the full file is one long comment line with no fault of its own.
    const std::string big = folder.file("big.conf", std::string(settingsFileLimit + 1, '#'));
    const std::string full = folder.file("full.conf", std::string(settingsFileLimit, '#'));
    const std::string missing = (folder.path / "missing.conf").string();
    struct Case {
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {fifo, fifo + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {folder.path.string(), folder.path.string() + ": not a regular file"},
        {big, big + ": larger than 64 KiB"},
        {missing, missing + ": No such file or directory"},
        {full, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(readSettingsFile(c.path).error, c.error) << c.path;
}

TEST(SettingsFileTest, AFaultyFileStopsTheStartWithStatusTwo) {
    Folder folder;
    const std::string db = folder.path.string();
    const std::string fifo = (folder.path / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {folder.file("typo.conf", "max-session = 1\n"), folder.file("section.conf", "[web]\nmax-sessions = 1\n"), fifo,
          std::string("/dev/zero")}) {
        std::fflush(stderr);
        // Both spellings of the option, as two arguments and joined by '=', must reach the same
        // check.
        EXPECT_EQ(parse({"--database", db, "--config", path}).exitStatus, 2) << path;
        EXPECT_EQ(parse({"--database", db, "--config=" + path}).exitStatus, 2) << path;
    }
    // The database is named only in the file here, so getting options back shows that a file can
    // supply what the command line leaves out.
    const auto read = parse({"--config", folder.file("good.conf", "database = " + db + "\nmax-sessions = 7\n")});
    ASSERT_TRUE(read.options);
    EXPECT_EQ(read.options->maxSessions, 7);
}

}  // namespace
}  // namespace quendar::web
