// Putting a folder in place: a run stopped at any step, or the built tool
// killed at any of its system calls, leaves the old folder or the new one,
// whole, at the destination, and the next run removes what the stopped one
// left beside it; folders there that are not the tool's stay.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "db_fixture.h"
#include "io/file_descriptor.h"
#include "quendar-db/folder_install.h"

namespace quendar::db::testing {
namespace {

const FolderFiles oldFiles = {{"A.BIN", "old a"}, {"B.BIN", "old b"}, {"pages/C.TXT", "old c"}};
const FolderFiles newFiles = {{"A.BIN", "new a"}, {"B.BIN", "new b"}, {"D.BIN", "new d"}, {"pages/C.TXT", "new c"}};

bool ownedName(const fs::path& relative, bool isDirectory) {
    const std::string name = relative.generic_string();
    return isDirectory ? name == "pages" : newFiles.count(name) > 0;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Installs `files` in a child process that ends (as if killed) on reaching
// step `stopAt`; true when the child got through every step first.
bool installStoppedAt(const fs::path& dest, const FolderFiles& files, int stopAt) {
    const pid_t child = ::fork();
    if (child == 0) {
        int steps = 0;
        try {
            installFolder(dest, files, ownedName, [&](std::string_view) {
                if (++steps == stopAt) ::_exit(0);
            });
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the install failed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(InstallFolder, StoppedAtAnyStepLeavesAWholeFolderAndTheNextRunClearsUp) {
    for (const bool replacing : {false, true}) {
        for (int stopAt = 1;; ++stopAt) {
            SCOPED_TRACE(std::string(replacing ? "replacing" : "new") + ", stopped at step " + std::to_string(stopAt));
            TempFolder tmp;
            const fs::path dest = tmp.path / "db";
            if (replacing) installFolder(dest, oldFiles, ownedName);
            const bool finished = installStoppedAt(dest, newFiles, stopAt);
            if (fs::exists(dest)) {
                const auto now = folderContents(dest);
                EXPECT_TRUE(now == newFiles || (replacing && !finished && now == oldFiles)) << now.begin()->second;
            } else {
                EXPECT_FALSE(replacing || finished) << "the destination is gone";
            }
            installFolder(dest, newFiles, ownedName);
            EXPECT_EQ(folderContents(dest), newFiles);
            EXPECT_EQ(entriesOf(tmp.path), std::vector<std::string>{"db"});
            if (finished) break;
            ASSERT_LT(stopAt, 100) << "the install never ends";
        }
    }
}

TEST(InstallFolder, RemovesOnlyLeftoversThatAreItsOwn) {
    TempFolder tmp;
    const fs::path dest = tmp.path / "db";
    const auto leave = [&](const std::string& name, const std::string& file) {
        writeFile(tmp.path / name / file, "x");
    };
    leave("db.old-abc123", "A.BIN");        // an earlier run's: removed
    leave("db.tmp-Zx9Q0p", "pages/C.TXT");  // the same
    leave("db.tmp-abc124", "notes.txt");    // holds a file the tool never writes
    leave("db.tmp-abc1234", "A.BIN");       // not a name the tool gives
    leave("db.bak-abc123", "A.BIN");
    leave("other.tmp-abc123", "A.BIN");  // beside another destination
    leave("target", "A.BIN");
    fs::create_directory_symlink(tmp.path / "target", tmp.path / "db.tmp-link12");
    leave("db.tmp-busy12", "A.BIN");  // a run of the tool at work in it
    const FileDescriptor busy(::open((tmp.path / "db.tmp-busy12").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(busy.get(), LOCK_EX), 0);

    installFolder(dest, newFiles, ownedName);
    EXPECT_EQ(entriesOf(tmp.path),
              (std::vector<std::string>{"db", "db.bak-abc123", "db.tmp-abc1234", "db.tmp-abc124", "db.tmp-busy12",
                                        "db.tmp-link12", "other.tmp-abc123", "target"}));
    EXPECT_TRUE(fs::exists(tmp.path / "target" / "A.BIN"));
    EXPECT_TRUE(fs::exists(tmp.path / "db.tmp-busy12" / "A.BIN"));
}

// The system calls that can change files or folders. A kill lands before
// the call it is injected at, so one before each of these (and the run to
// its end) reaches every state a killed run can leave the folders in.
constexpr const char* changingCalls =
    "open,openat,creat,write,pwrite64,fsync,fdatasync,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
    "rmdir,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat";

// Each of those calls a command makes, with how many times it makes it
// (from strace's summary). The command's status is not judged: a leak
// checker cannot run under a tracer.
std::vector<std::pair<std::string, int>> fileCallsOf(const std::string& command, const fs::path& summary) {
    std::vector<std::pair<std::string, int>> calls;
    [[maybe_unused]] const int status = std::system(
        ("strace -f -qq -c -e trace=" + std::string(changingCalls) + " -o '" + summary.string() + "' " + command)
            .c_str());
    std::istringstream lines(readFile(summary));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.size() >= 5 && std::isdigit(static_cast<unsigned char>(f[3][0])) && f.back() != "total")
            calls.emplace_back(f.back(), std::stoi(f[3]));
    }
    return calls;
}

TEST(InstallFolder, ABuildKilledAtAnyCallThatChangesFilesLeavesAWholeDatabase) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    TempFolder tmp;
    const std::string tool = std::string(QUENDAR_BINARY_DIR) + "/quendar-db";
    const fs::path srcA = tmp.path / "srcA", srcB = tmp.path / "srcB", place = tmp.path / "place", db = place / "db";
    writeSmallSource(srcA);
    writeSmallSource(srcB);
    writeFile(srcB / "findings.txt",
              std::string(smallFindings) + "\nid: 03\nref: B\npage: 7\ndescriptors: math\ntext: A third.\n");
    ASSERT_EQ(runDb({"build", srcA.string(), (tmp.path / "dbA").string()}).status, 0);
    ASSERT_EQ(runDb({"build", srcB.string(), (tmp.path / "dbB").string()}).status, 0);
    const auto oldDb = folderContents(tmp.path / "dbA"), newDb = folderContents(tmp.path / "dbB");
    const std::string build = "'" + tool + "' build '" + srcB.string() + "' '" + db.string() + "' > /dev/null 2>&1";
    const auto reset = [&] {
        fs::remove_all(place);
        fs::create_directory(place);
        fs::copy(tmp.path / "dbA", db);
    };
    reset();
    ASSERT_EQ(std::system(build.c_str()), 0);
    reset();
    const auto calls = fileCallsOf(build, tmp.path / "summary");
    if (calls.empty()) GTEST_SKIP() << "strace cannot trace a process here";
    int kills = 0;
    for (const auto& [name, count] : calls) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE("killed at " + name + " #" + std::to_string(n));
            reset();
            std::system(("strace -f -qq -o /dev/null -e trace=" + name + " -e inject=" + name +
                         ":signal=KILL:when=" + std::to_string(n) + " " + build)
                            .c_str());
            ++kills;
            ASSERT_TRUE(fs::is_directory(db)) << "no database at the destination";
            const auto now = folderContents(db);
            EXPECT_TRUE(now == oldDb || now == newDb) << "half a database at the destination";
            ASSERT_EQ(std::system(build.c_str()), 0);
            EXPECT_EQ(folderContents(db), newDb);
            EXPECT_EQ(entriesOf(place), std::vector<std::string>{"db"});
        }
    }
    EXPECT_GT(kills, 50);
}

}  // namespace
}  // namespace quendar::db::testing
