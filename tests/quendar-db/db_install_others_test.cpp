// Putting a folder in place while others use it: whatever another process
// writes into the destination at any step of the replacement (a printed copy
// appended, a file of its own, through the path or through a working folder
// still in the old folder) is found in the new folder afterwards; and runs
// for one destination take turns instead of clearing each other's folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "build_settings.h"
#include "db_fixture.h"
#include "quendar-db/folder_install.h"
#include "io/file_descriptor.h"

namespace quendar::db::testing {
namespace {

const FolderFiles oldFiles = {{"A.BIN", "old a"}, {"B.BIN", "old b"}, {"pages/C.TXT", "old c"}};
const FolderFiles newFiles = {{"A.BIN", "new a"}, {"D.BIN", "new d"}, {"pages/C.TXT", "new c"}};
const std::string printer = QUENDAR_PRINTER_PATH;

bool ownedName(const fs::path& relative, bool isDirectory) {
    const std::string name = relative.generic_string();
    return isDirectory ? name == "pages" : name.ends_with(".BIN") || name == "pages/C.TXT";
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Appends to (or creates) `name` in the folder open as `folder`, as a shell's
// ">>" does: no lock. True when the write went through.
bool append(int folder, const std::string& name, const std::string& bytes) {
    const FileDescriptor fd(::openat(folder, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    return fd && ::write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// One way another process writes into the database folder.
struct Writer {
    const char* what;
    bool throughOldFolder;  // through a descriptor of the folder opened before the run (a working folder)
    std::string file;
};

const std::vector<Writer> writers = {
    {"a printed copy appended through the path", false, printer},
    {"a printed copy appended in the working folder", true, printer},
    {"a file of its own written through the path", false, "NOTES.TXT"},
    {"a file of its own written in the working folder", true, "NOTES.TXT"},
    {"a file of its own in a folder of the database", false, "pages/NOTE.TXT"},
};

// The steps of one replacement, in order.
std::vector<std::string> stepsOfAReplacement(bool hadCopies) {
    TempFolder tmp;
    const fs::path dest = tmp.path / "db";
    installFolder(dest, oldFiles, ownedName);
    if (hadCopies) writeFile(dest / printer, "earlier copies\n");
    std::vector<std::string> steps;
    installFolder(dest, newFiles, ownedName, [&](std::string_view step) { steps.emplace_back(step); });
    return steps;
}

TEST(InstallFolder, WhatOthersWriteAtAnyStepIsInTheNewFolder) {
    for (const bool hadCopies : {true, false}) {
        const std::vector<std::string> steps = stepsOfAReplacement(hadCopies);
        ASSERT_GT(steps.size(), 5u);
        for (const Writer& writer : writers) {
            for (std::size_t at = 0; at < steps.size(); ++at) {
                SCOPED_TRACE(std::string(writer.what) + (hadCopies ? ", printed copies before" : "") + ", at step " +
                             std::to_string(at + 1) + " (" + steps[at] + ")");
                TempFolder tmp;
                const fs::path dest = tmp.path / "db";
                installFolder(dest, oldFiles, ownedName);
                if (hadCopies) writeFile(dest / printer, "earlier copies\n");
                const FileDescriptor working(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                std::size_t step = 0;
                bool written = false;
                installFolder(dest, newFiles, ownedName, [&](std::string_view) {
                    if (step++ != at) return;
                    const FileDescriptor byPath(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    written = append(writer.throughOldFolder ? working.get() : byPath.get(), writer.file, "LATE\n");
                });
                // A write into the old folder after it was removed fails, and
                // the writer is told so; every write that went through is kept.
                EXPECT_TRUE(written || writer.throughOldFolder);
                FolderFiles expected = newFiles;
                if (hadCopies) expected[printer] = "earlier copies\n";
                if (written) expected[writer.file] += "LATE\n";
                FolderFiles now = folderContents(dest);
                if (now.count(printer) && expected.count(printer) && now[printer] == "LATE\nearlier copies\n")
                    now[printer] = expected[printer];  // merged after one made anew meanwhile: all there, in that order
                EXPECT_EQ(now, expected);
                EXPECT_EQ(entriesOf(tmp.path), std::vector<std::string>{"db"});
            }
        }
    }
}

TEST(InstallFolder, ALockedCopyWrittenWhileTheOldCopiesAreAddedIsNotLost) {
    // The printed copies made anew in the new folder meet the old ones: the
    // old are added to the new under the program's lock, never dropped.
    TempFolder tmp;
    const fs::path dest = tmp.path / "db";
    installFolder(dest, oldFiles, ownedName);
    const FileDescriptor working(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool exchanged = false;
    installFolder(dest, newFiles, ownedName, [&](std::string_view step) {
        if (step == "exchange the folders") {
            ASSERT_TRUE(append(working.get(), printer, "before\n"));  // no copies yet at the link
            exchanged = true;
        } else if (exchanged && step == "sync the parent folder") {
            const FileDescriptor byPath(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(append(byPath.get(), printer, "after\n"));
        }
    });
    EXPECT_EQ(readFile(dest / printer), "after\nbefore\n");
    EXPECT_EQ(entriesOf(tmp.path), std::vector<std::string>{"db"});
}

TEST(InstallFolder, WhatCannotBeCarriedOverIsKeptAndNamed) {
    // A file the new folder got under the same name meanwhile: neither is dropped.
    TempFolder tmp;
    const fs::path dest = tmp.path / "db";
    installFolder(dest, oldFiles, ownedName);
    const FileDescriptor working(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    try {
        installFolder(dest, newFiles, ownedName, [&](std::string_view step) {
            if (step != "sync the parent folder") return;
            ASSERT_TRUE(append(working.get(), "NOTES.TXT", "old side\n"));
            const FileDescriptor byPath(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(append(byPath.get(), "NOTES.TXT", "new side\n"));
        });
        ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("\"NOTES.TXT\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(dest / "NOTES.TXT"), "new side\n");
    EXPECT_EQ(readFile(dest / "A.BIN"), "new a");
    const std::vector<std::string> names = entriesOf(tmp.path);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(readFile(tmp.path / names[1] / "NOTES.TXT"), "old side\n");
    // The next run leaves that folder alone, as it holds what is not the
    // tool's, and then refuses the destination for the same reason.
    EXPECT_THROW(installFolder(dest, newFiles, ownedName), ToolError);
    EXPECT_EQ(entriesOf(tmp.path), names);
}

TEST(InstallFolder, ARunHoldsTheDestinationsLockAtEveryStep) {
    TempFolder tmp;
    const fs::path dest = tmp.path / "db";
    installFolder(dest, oldFiles, ownedName);
    int steps = 0;
    installFolder(dest, newFiles, ownedName, [&](std::string_view step) {
        ++steps;
        const FileDescriptor other(::open((tmp.path / ".db.lock").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(other) << step;
        EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << "another run could start at " << step;
    });
    EXPECT_GT(steps, 5);
    EXPECT_EQ(entriesOf(tmp.path), std::vector<std::string>{"db"}) << "the lock file stays";
}

TEST(InstallFolder, RunsIntoOneDestinationTakeTurns) {
    // Each run holds the lock from before its clean-up of leftovers to the
    // end; another would otherwise remove the folder a run has just made.
    TempFolder tmp;
    const fs::path dest = tmp.path / "db";
    constexpr int runners = 6, runs = 10;
    std::vector<pid_t> children;
    for (int k = 0; k < runners; ++k) {
        const pid_t child = ::fork();
        if (child == 0) {
            int status = 0;
            for (int n = 0; n < runs && status == 0; ++n) {
                try {
                    installFolder(dest, n % 2 ? oldFiles : newFiles, ownedName);
                } catch (...) {
                    status = 1;
                }
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed";
    }
    const FolderFiles now = folderContents(dest);
    EXPECT_TRUE(now == oldFiles || now == newFiles);
    EXPECT_EQ(entriesOf(tmp.path), std::vector<std::string>{"db"});
}

}  // namespace
}  // namespace quendar::db::testing
