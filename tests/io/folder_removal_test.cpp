// Removing folders without following links, the sweep of folders left by
// killed runs, and the background remover that tries again at the
// descriptor limit.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "io/file_descriptor.h"
#include "io/fs/background_remover.h"
#include "io/fs/folder_listing.h"
#include "io/fs/remove_tree.h"
#include "io/fs/stale_folders.h"
#include "support/temp_dir.h"

namespace quendar {
namespace {

namespace fs = std::filesystem;
using quendar::testing::TempDir;

// Runs folder removal against real trees in a temporary directory: the recursive remover by
// itself, the sweep that picks folders by name, marker, owner and lock, and the remover that
// retries in the background. Outcomes are errno values, with 0 for success, and the removal tests
// also look at what is left on disk. The descriptor limit is reached for real in a forked child;
// in the retry tests LimitedRemoval plays it and counts the tries per path.
void put(const fs::path& file, const std::string& bytes = "x") {
    fs::create_directories(file.parent_path());
    quendar::testing::writeFile(file, bytes);
}

// Directory order is unspecified, so the names are sorted to allow an exact comparison. Entries
// deeper down are not listed.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RemoveTree, RemovesEverythingBelowAndNothingALinkPointsAt) {
    TempDir tmp;
    put(tmp.path / "kept" / "precious");
    put(tmp.path / "gone" / "a" / "b" / "deep");
    put(tmp.path / "gone" / "file");
    // Both links sit inside the folder to remove and lead out of it; following this one would take
    // kept/precious along.
    fs::create_directory_symlink(tmp.path / "kept", tmp.path / "gone" / "a" / "folder-link");
    fs::create_symlink(tmp.path / "kept" / "precious", tmp.path / "gone" / "file-link");
    EXPECT_EQ(removeTree((tmp.path / "gone").string()), 0);
    EXPECT_EQ(namesIn(tmp.path), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::exists(tmp.path / "kept" / "precious"));
    EXPECT_EQ(removeTree((tmp.path / "gone").string()), 0) << "a path already gone is no failure";
}

TEST(RemoveTree, SaysTheDescriptorLimitWhenNoneIsLeft) {
    TempDir tmp;
    put(tmp.path / "gone" / "inner" / "file");
    // The limit is lowered in a child because it holds for the whole process and would hit later
    // tests. The child leaves by _exit, so the test's destructors, tmp's among them, run in the
    // parent alone.
    const pid_t child = ::fork();
    if (child == 0) {
        // No descriptor can be opened beyond those already open.
        const int next = ::open("/dev/null", O_RDONLY);
        // open returns the lowest free number, and the limit is one above the highest number
        // allowed. With 0 to 2 open, next is 3, and a limit of 3 leaves no number to hand out once
        // next is closed.
        const rlimit none{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
        ::close(next);
        ::setrlimit(RLIMIT_NOFILE, &none);
        ::_exit(removeTree((tmp.path / "gone").string()) == EMFILE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(tmp.path / "gone" / "inner" / "file"));
}

TEST(FolderListing, ListsByDescriptorAndLeavesItOpen) {
    TempDir tmp;
    put(tmp.path / "b");
    put(tmp.path / "a" / "inner");
    const FileDescriptor folder(::open(tmp.path.c_str(), O_RDONLY | O_DIRECTORY));
    for (int round = 0; round < 2; ++round) {  // the second sees the same: the position was not moved
        FolderListing listing = listFolder(folder.get());
        std::sort(listing.names.begin(), listing.names.end());
        EXPECT_EQ(listing.error, 0);
        EXPECT_EQ(listing.names, (std::vector<std::string>{"a", "b"}));
    }
    EXPECT_EQ(listFolder(-1).error, EBADF);
}

TEST(StaleFolders, RemovesOnlyUnlockedFoldersOfTheKindAndOwner) {
    TempDir tmp;
    const std::string marker = ".run";
    struct Case {
        std::string name;
        bool withMarker;
        bool locked;
        bool removed;
    };
    // After the first row, each one breaks a single condition, so a check that stopped working
    // shows up as one wrongly removed folder.
    const std::vector<Case> cases = {
        {"run-aaaaaa", true, false, true},    // left by a run that is gone
        {"run-bbbbbb", true, true, false},    // its run is still going
        {"run-cccccc", false, false, false},  // no marker: not the program's
        {"other-dddd", true, false, false},   // not a name the program gives
        {"run-keepme", true, false, false},   // holds what may not go
    };
    // These must stay open until the sweep is over, since closing them drops the locks. flock ties
    // a lock to the open file and not to the process, so the sweep meets it even from this same
    // process.
    std::vector<FileDescriptor> held;
    for (const Case& c : cases) {
        put(tmp.path / c.name / "inner" / "file");
        if (!c.withMarker) continue;
        put(tmp.path / c.name / marker);
        if (!c.locked) continue;
        held.emplace_back(::open((tmp.path / c.name / marker).c_str(), O_RDONLY));
        ASSERT_EQ(::flock(held.back().get(), LOCK_EX), 0);
    }
    put(tmp.path / "elsewhere" / marker);
    // The link has a fitting name and, seen through it, an unlocked marker, so the sweep must turn
    // it down for being a link.
    fs::create_directory_symlink(tmp.path / "elsewhere", tmp.path / "run-linked");

    StaleFolderKind kind;
    kind.named = [](std::string_view name) { return name.starts_with("run-"); };
    kind.marker = marker;
    kind.owner = ::geteuid();
    kind.removable = [](const std::string& folder) { return !folder.ends_with("keepme"); };
    const StaleSweep sweep = removeStaleFolders(tmp.path.string(), kind);
    EXPECT_EQ(sweep.removed, 1u);
    EXPECT_TRUE(sweep.failed.empty());
    for (const Case& c : cases) EXPECT_EQ(fs::exists(tmp.path / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(tmp.path / "elsewhere" / marker)) << "a link was followed";

    kind.owner = ::geteuid() + 1;  // another user's runs: none of these
    // Without this callback run-keepme is no longer held back, so the owner is what stops its
    // removal.
    kind.removable = {};
    EXPECT_EQ(removeStaleFolders(tmp.path.string(), kind).removed, 0u);
}

TEST(StaleFolders, AFolderItsRunLocksItselfStaysWhileLocked) {
    TempDir tmp;
    put(tmp.path / "db.tmp-aaaaaa" / "A.BIN");
    put(tmp.path / "db.tmp-bbbbbb" / "A.BIN");
    // No marker is set below, so the lock is on the folder itself; flock accepts a read-only
    // descriptor of a directory.
    const FileDescriptor busy(::open((tmp.path / "db.tmp-bbbbbb").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(busy.get(), LOCK_EX), 0);
    StaleFolderKind kind;
    kind.named = [](std::string_view name) { return name.starts_with("db.tmp-"); };
    kind.owner = ::geteuid();
    EXPECT_EQ(removeStaleFolders(tmp.path.string(), kind).removed, 1u);
    EXPECT_EQ(namesIn(tmp.path), std::vector<std::string>{"db.tmp-bbbbbb"});
}

TEST(RetryDelay, DoublesUpToTheLongest) {
    const RetryDelays delays{std::chrono::milliseconds(100), std::chrono::milliseconds(1000)};
    // Retry n waits 100 * 2^(n-1) ms up to the cap: the fourth 800, the fifth 1000 in place of
    // 1600. Retry 40 would come to 100 * 2^39, far beyond a 32-bit count.
    const std::vector<std::pair<int, int>> table = {{1, 100}, {2, 200}, {3, 400}, {4, 800}, {5, 1000}, {40, 1000}};
    for (const auto& [retry, millis] : table) EXPECT_EQ(retryDelay(delays, retry).count(), millis) << retry;
}

// A removal that fails at the descriptor limit the first `failures` times
// it is asked for a path, then removes it.
struct LimitedRemoval {
    explicit LimitedRemoval(int failing, int failure = EMFILE) : failures(failing), error(failure) {}

    int operator()(const std::string& path) {
        {
            std::lock_guard lock(mutex);
            ++tries[path];
            tried.notify_all();
            // With failures at 3, tries 1 to 3 return the error and the fourth removes.
            if (tries[path] <= failures) return error;
        }
        return removeTree(path);
    }

    // Waits until `path` has been tried `count` times.
    void awaitTries(const std::string& path, int count) {
        std::unique_lock lock(mutex);
        tried.wait(lock, [&] { return tries[path] >= count; });
    }

    const int failures;
    const int error;
    std::mutex mutex;
    std::condition_variable tried;
    std::map<std::string, int> tries;
};

TEST(BackgroundRemover, AFolderFailingAtTheDescriptorLimitIsRemovedOnALaterTry) {
    // The first is the limit of the process, the second that of the whole system; both must lead
    // to a retry.
    for (const int error : {EMFILE, ENFILE}) {
        TempDir tmp;
        put(tmp.path / "session" / "inner" / "file");
        put(tmp.path / "session.txt");
        LimitedRemoval removal{3, error};
        // The remover's callbacks refer to removal and reported, so both are declared before it
        // and outlive it.
        std::vector<std::pair<std::string, int>> reported;
        BackgroundRemover remover(
            2, [&](const std::string& path, int failed) { reported.emplace_back(path, failed); },
            RetryDelays{std::chrono::milliseconds(0), std::chrono::milliseconds(0)},
            [&](const std::string& path) { return removal(path); });
        remover.add({(tmp.path / "session.txt").string(), (tmp.path / "session").string()});
        remover.drain();  // not at the stop: while the server runs
        EXPECT_TRUE(fs::is_empty(tmp.path));
        EXPECT_TRUE(reported.empty());
        // Three failures and the success. Tries are counted per path, so session.txt does not add
        // to them.
        EXPECT_EQ(removal.tries[(tmp.path / "session").string()], 4);
        remover.stop();
    }
}

TEST(BackgroundRemover, OtherFailuresAreReportedOnceAndTheRestStillGoes) {
    TempDir tmp;
    put(tmp.path / "second" / "file");
    std::vector<std::pair<std::string, int>> reported;
    std::atomic<int> calls{0};
    BackgroundRemover remover(
        1, [&](const std::string& path, int failed) { reported.emplace_back(path, failed); }, {},
        [&](const std::string& path) {
            ++calls;
            return path.ends_with("first") ? EACCES : removeTree(path);
        });
    remover.add({(tmp.path / "first").string(), (tmp.path / "second").string()});
    remover.drain();
    EXPECT_EQ(reported, (std::vector<std::pair<std::string, int>>{{(tmp.path / "first").string(), EACCES}}));
    // One call per path: EACCES brings no retry.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(fs::exists(tmp.path / "second"));
}

TEST(BackgroundRemover, AtItsStopAPendingRetryIsMadeAtOnceForTheLastTime) {
    TempDir tmp;
    put(tmp.path / "session" / "file");
    LimitedRemoval removal{1};
    std::vector<std::pair<std::string, int>> reported;
    {
        // A pause far longer than the test: only the stop can bring the retry on.
        BackgroundRemover remover(
            1, [&](const std::string& path, int failed) { reported.emplace_back(path, failed); },
            RetryDelays{std::chrono::hours(1), std::chrono::hours(1)},
            [&](const std::string& path) { return removal(path); });
        remover.add({(tmp.path / "session").string()});
        // Without this wait the block could end before the first try, and no retry would be
        // pending at the stop.
        removal.awaitTries((tmp.path / "session").string(), 1);
    }
    EXPECT_FALSE(fs::exists(tmp.path / "session"));
    EXPECT_TRUE(reported.empty());
}

}  // namespace
}  // namespace quendar
