// Data files that are not plain files: each kind the program reads (the
// three index files, a text page, DBFIND.DAT) as a named pipe, a socket, a
// link to /dev/zero, a link to a plain file elsewhere, and a DBFIND.DAT that
// is a link leading nowhere. Nothing of this may hang the program or create
// a file outside its folder; a text page that never ends stops at a stop
// request.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "fault_helpers.h"

namespace quendar::testing {
namespace {

namespace fs = std::filesystem;

// A test that would hang in an open or a read ends the test program instead
// of the whole run's time limit.
struct HangGuard {
    HangGuard() { ::alarm(60); }
    ~HangGuard() { ::alarm(0); }
};

// One kind of data file: its name, the keys that make the program read it,
// and a text the screen shows once it was read without a fault.
struct DataFileKind {
    const char* file;
    std::function<void(HeadlessTerminal&)> reach;
    const char* shownWhenRead;
    int reportRow;  // where the fatal report stands when the file is refused
};

void typeNothing(HeadlessTerminal&) {}

void typePageA(HeadlessTerminal& t) {
    t.type("x");  // ends the welcome wait
    t.typeLine("I");
    t.typeLine("A");
    t.typeLine("");  // no printed copy
}

void typeListing(HeadlessTerminal& t) {
    t.type("x");
    t.typeLine("S");     // Search Menu
    t.typeLine("S");     // Search Mode
    t.typeLine("S");     // a new search
    t.typeLine("math");  // five findings
    t.typeLine("L");
    t.typeLine("");  // no printed copy
}

const DataFileKind kinds[] = {
    {"JSUM.BIN", typeNothing, "Type I or S and then hit", 2},  {"JINT.BIN", typeNothing, "Type I or S and then hit", 2},
    {"REFYR.BIN", typeNothing, "Type I or S and then hit", 2}, {"@HA.OVL", typePageA, "Page @HA.OVL line one.", 5},
    {"DBFIND.DAT", typeListing, "Type 'S' to stop", 0},
};

// Makes a listening Unix socket at `path` and closes it: the name stays.
void makeSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
} specialFiles[] = {
    {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"a socket", makeSocket},
    {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    {"a link to a named pipe elsewhere",
     [](const fs::path& p) {
         const fs::path pipe = p.parent_path() / "PIPE";
         ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
         fs::create_symlink(pipe, p);
     }},
};

TEST(SpecialFileFaults, PipesSocketsAndDevicesAreBadFileModeForEveryKindOfDataFile) {
    HangGuard guard;
    for (const DataFileKind& kind : kinds) {
        for (const auto& special : specialFiles) {
            SCOPED_TRACE(std::string(kind.file) + " as " + special.name);
            ProgramHarness h;
            fs::remove(h.dir.path / kind.file);
            special.make(h.dir.path / kind.file);
            kind.reach(h.terminal);
            const auto before = folderSnapshot(h.dir.path);
            const SessionEnd end = runWholeSession(h);
            ASSERT_FALSE(end.scriptExhausted) << h.screenText();
            EXPECT_EQ(end.status, 1);
            const std::optional<int> row = reportRow(h, "Bad file mode");
            ASSERT_TRUE(row.has_value()) << h.screenText();
            if (kind.reportRow != 0) {
                EXPECT_EQ(*row, kind.reportRow) << h.screenText();
            }
            EXPECT_EQ(h.screenText().find(kind.shownWhenRead), std::string::npos);
            EXPECT_EQ(openFileCount(h.p().files), 0);
            EXPECT_EQ(folderSnapshot(h.dir.path), before);
        }
    }
}

TEST(SpecialFileFaults, ALinkToAPlainFileElsewhereIsReadThroughForEveryKind) {
    for (const DataFileKind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        ProgramHarness h;
        TempDir elsewhere;
        fs::rename(h.dir.path / kind.file, elsewhere.path / kind.file);
        fs::create_symlink(elsewhere.path / kind.file, h.dir.path / kind.file);
        kind.reach(h.terminal);
        const SessionEnd end = runWholeSession(h);
        EXPECT_TRUE(end.scriptExhausted) << h.screenText();
        EXPECT_NE(h.screenText().find(kind.shownWhenRead), std::string::npos) << h.screenText();
    }
}

TEST(SpecialFileFaults, ADanglingFindingsLinkCreatesNothingAndIsDiskWriteProtect) {
    const struct {
        const char* name;
        bool outside;  // the link leads out of the folder, or to a missing name in it
    } cases[] = {{"leading out of the folder", true}, {"leading to a missing name in the folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness h;
        TempDir elsewhere;
        const fs::path target = c.outside ? elsewhere.path / "CREATED.DAT" : h.dir.path / "CREATED.DAT";
        fs::remove(h.dir.path / "DBFIND.DAT");
        fs::create_symlink(target, h.dir.path / "DBFIND.DAT");
        typeListing(h.terminal);
        const auto before = folderSnapshot(h.dir.path);
        const SessionEnd end = runWholeSession(h);
        ASSERT_FALSE(end.scriptExhausted) << h.screenText();
        EXPECT_EQ(end.status, 1);
        EXPECT_TRUE(reportRow(h, "Disk Write Protect").has_value()) << h.screenText();
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the link's target was created";
        EXPECT_TRUE(fs::is_empty(elsewhere.path));
        EXPECT_EQ(folderSnapshot(h.dir.path), before);
        EXPECT_EQ(openFileCount(h.p().files), 0);
    }
}

// A text page of a thousand million zero bytes (a sparse file: no disk is
// used) is one endless empty line. A stop request that comes while it is
// read ends the program there, as at any key wait.
TEST(SpecialFileFaults, AStopRequestEndsTheReadOfAnEndlessPage) {
    HangGuard guard;
    ProgramHarness h;
    const fs::path page = h.dir.path / "@HA.OVL";
    fs::remove(page);
    writeFile(page, "");
    fs::resize_file(page, 1'000'000'000);
    typePageA(h.terminal);
    // The program's own check, with a stop request arriving after 5000 blocks.
    constexpr int stopAfter = 5000;
    int blocks = 0;
    std::function<void()> check = h.p().files.stopCheck;
    h.p().files.stopCheck = [&] {
        if (++blocks == stopAfter) h.terminal.requestStop(SIGTERM);
        check();
    };
    const SessionEnd end = runWholeSession(h);
    EXPECT_FALSE(end.scriptExhausted);
    EXPECT_EQ(end.status, 128 + SIGTERM);
    EXPECT_EQ(blocks, stopAfter);
    EXPECT_EQ(openFileCount(h.p().files), 0);
}

}  // namespace
}  // namespace quendar::testing
