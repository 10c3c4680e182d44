// Moving what others wrote from the replaced folder into the new one, an
// entry at a time through the folders' descriptors. A pass over the old
// folder moves or removes what it finds; when something arrived in it
// meanwhile, its removal fails (it is not empty) and another pass follows.
#include "quendar-db/carry_over.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "build_settings.h"
#include "io/file_descriptor.h"
#include "io/fs/folder_listing.h"

namespace quendar::db {

namespace fs = std::filesystem;

bool isPrintedCopies(const fs::path& relative) { return relative == fs::path(QUENDAR_PRINTER_PATH); }

namespace {

// Passes over an old folder that keeps being written to before it is left as it is.
constexpr int passes = 8;

void stepTo(const InstallStep& step, std::string_view what) {
    if (step) step(what);
}

// Whether `name` in the two folders is one file (the printed copies linked
// into the new folder before the exchange).
bool sameFile(int oldFolder, int newFolder, const std::string& name) {
    struct stat a {
    }, b{};
    return ::fstatat(oldFolder, name.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(newFolder, name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool lockForCopy(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Adds the printed copies of the old file to the end of the new one and
// removes the old, each file locked as the program locks it for a copy: no
// copy is written into either meanwhile, and one that waited for the old
// file finds it gone and goes to the file at its path.
bool appendCopies(int oldFolder, int newFolder, const std::string& name) {
    const FileDescriptor from(::openat(oldFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const FileDescriptor into(
        ::openat(newFolder, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat a {
    }, b{};
    if (!from || !into || ::fstat(from.get(), &a) != 0 || ::fstat(into.get(), &b) != 0 || !S_ISREG(a.st_mode) ||
        !S_ISREG(b.st_mode) || !lockForCopy(from.get()) || !lockForCopy(into.get()))
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(into.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
    return ::fsync(into.get()) == 0 && ::unlinkat(oldFolder, name.c_str(), 0) == 0;
}

// Moves `name` into the new folder unless something of that name is there.
bool moveOver(int oldFolder, int newFolder, const std::string& name) {
    return ::renameat2(oldFolder, name.c_str(), newFolder, name.c_str(), RENAME_NOREPLACE) == 0 || errno == ENOENT;
}

void carryPass(int oldFolder, int newFolder, const fs::path& at, const OwnedEntry& owned, const InstallStep& step,
               std::vector<std::string>& kept);

// A folder of the database: what others put in it goes to the same folder
// in the new one (made for it when the new database has none).
void carryFolder(int oldFolder, int newFolder, const std::string& name, const fs::path& relative,
                 const OwnedEntry& owned, const InstallStep& step, std::vector<std::string>& kept) {
    const FileDescriptor from(::openat(oldFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return;
    bool made = false;
    FileDescriptor into(::openat(newFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!into && errno == ENOENT && ::mkdirat(newFolder, name.c_str(), 0755) == 0) {
        made = true;
        into.reset(::openat(newFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!into) {
        kept.push_back(relative.string());
        return;
    }
    carryPass(from.get(), into.get(), relative, owned, step, kept);
    if (made) ::unlinkat(newFolder, name.c_str(), AT_REMOVEDIR);  // stays only when something went into it
    stepTo(step, "remove a folder");
    ::unlinkat(oldFolder, name.c_str(), AT_REMOVEDIR);  // not empty: the next pass
}

void carryPass(int oldFolder, int newFolder, const fs::path& at, const OwnedEntry& owned, const InstallStep& step,
               std::vector<std::string>& kept) {
    for (const std::string& name : listFolder(oldFolder).names) {
        const fs::path relative = at / name;
        struct stat info {};
        if (::fstatat(oldFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone already
        const bool isDirectory = S_ISDIR(info.st_mode);
        if (isDirectory && owned(relative, true)) {
            carryFolder(oldFolder, newFolder, name, relative, owned, step, kept);
        } else if (!isDirectory && isPrintedCopies(relative)) {
            if (sameFile(oldFolder, newFolder, name)) {
                stepTo(step, "remove a file");
                ::unlinkat(oldFolder, name.c_str(), 0);
                continue;
            }
            stepTo(step, "carry a file over");
            if (moveOver(oldFolder, newFolder, name)) continue;
            stepTo(step, "add the printed copies to the new ones");
            if (errno != EEXIST || !appendCopies(oldFolder, newFolder, name)) kept.push_back(relative.string());
        } else if (!isDirectory && owned(relative, false)) {
            stepTo(step, "remove a file");
            ::unlinkat(oldFolder, name.c_str(), 0);
        } else {
            stepTo(step, "carry a file over");
            if (!moveOver(oldFolder, newFolder, name)) kept.push_back(relative.string());
        }
    }
}

}  // namespace

std::vector<std::string> retireOldFolder(int parent, const std::string& oldName, const std::string& newName,
                                         const OwnedEntry& owned, const InstallStep& step) {
    const FileDescriptor from(::openat(parent, oldName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const FileDescriptor into(::openat(parent, newName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from || !into) return {oldName};
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<std::string> kept;
        carryPass(from.get(), into.get(), {}, owned, step, kept);
        if (!kept.empty()) return kept;
        stepTo(step, "remove a folder");
        if (::unlinkat(parent, oldName.c_str(), AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) return {};
    }
    return listFolder(from.get()).names;  // still written to: left as it is
}

}  // namespace quendar::db
