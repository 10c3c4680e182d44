// Whole-file reads and the replace-as-a-whole installation of a folder.
// The new folder is built next to the destination (same file system), every
// file and folder of it synced, and then exchanged with the destination in
// one rename (renameat2 with RENAME_EXCHANGE), so that the destination's name
// never stands for nothing or for half a folder; the parent is synced and
// only then is the old folder, now under the new one's former name, removed.
#include "tool_files.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "build_settings.h"
#include "io/file_descriptor.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

// The destination without trailing separators, made absolute so that its
// parent is known even for "." or "db/".
// A symbolic link stands for the folder it names: that folder is replaced and
// the link keeps pointing at the new one.
fs::path normalDestination(const fs::path& dest) {
    fs::path p = fs::absolute(dest).lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) {
        p = fs::canonical(p, ec);
        if (ec == std::errc::too_many_symbolic_link_levels) throw ToolError(dest.string() + ": a loop of symbolic links");
        if (ec) throw ToolError(dest.string() + ": a symbolic link to nothing that exists");
    }
    if (p == p.root_path() || !p.has_filename()) throw ToolError(dest.string() + ": not a folder the tool can write");
    return p;
}

// A new, empty folder beside `dest`, named after it.
fs::path makeSiblingFolder(const fs::path& dest, const std::string& tag) {
    std::string pattern = dest.string() + tag + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw ToolError(dest.parent_path().string() + ": cannot make a folder there: " + std::strerror(errno));
    return fs::path(buffer.data());
}

std::string errorText() { return std::strerror(errno); }

void stepTo(const InstallStep& step, std::string_view what) {
    if (step) step(what);
}

// Writes one file and makes sure its bytes reached the disk.
void writeFileDurably(const fs::path& path, const std::string& bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) throw ToolError(path.string() + ": cannot create: " + errorText());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ToolError(path.string() + ": cannot write: " + errorText());
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || !fd.close()) throw ToolError(path.string() + ": cannot write: " + errorText());
}

// Makes a file's bytes, or a folder's entries, durable.
void syncPath(const fs::path& path, int flags) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    if (!fd || ::fsync(fd.get()) != 0) throw ToolError(path.string() + ": cannot sync: " + errorText());
}

// The folder opened and locked, so that the clean-up of a later run leaves
// it alone while this run works in it; nothing held when another run holds
// it or it is no real folder (a link is not followed).
FileDescriptor lockFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
    return fd;
}

// Removes a folder and everything in it, an entry at a time; a link is
// removed, never followed. What cannot be removed stays.
void removeTree(const fs::path& folder, const InstallStep& step) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        if (fs::is_directory(fs::symlink_status(entry, ec))) {
            removeTree(entry, step);
        } else {
            stepTo(step, "remove a file");
            fs::remove(entry, ec);
        }
    }
    stepTo(step, "remove a folder");
    fs::remove(folder, ec);
}

// The file the program itself appends its printed copies to when it runs in
// the database folder: not the tool's, but carried over into the new folder
// so that no printed copy is lost by a rebuild.
bool isPrintedCopies(const fs::path& relative) { return relative == fs::path(QUENDAR_PRINTER_PATH); }

// Checks that an existing destination holds only what the tool itself writes
// (and the printed copies).
void checkReplaceable(const fs::path& dest, const OwnedEntry& owned) {
    const fs::file_status status = fs::symlink_status(dest);
    if (!fs::is_directory(status)) throw ToolError(dest.string() + ": exists and is not a folder; not replacing it");
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(dest);
        const bool isDirectory = it->is_directory() && !it->is_symlink();
        if (!isDirectory && isPrintedCopies(relative)) continue;
        if (!owned(relative, isDirectory))
            throw ToolError(dest.string() + ": exists and holds \"" + relative.string() +
                            "\", which the tool does not write; not replacing it");
    }
}

// "<dest>.tmp-XXXXXX" or "<dest>.old-XXXXXX", as makeSiblingFolder names them.
bool isLeftoverName(const std::string& name, const std::string& destName) {
    for (const char* tag : {".tmp-", ".old-"}) {
        const std::string lead = destName + tag;
        if (name.size() == lead.size() + 6 && name.starts_with(lead) &&
            std::all_of(name.begin() + static_cast<long>(lead.size()), name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            return true;
    }
    return false;
}

// Whether a folder holds nothing but what `owned` accepts (and the printed copies).
bool holdsOnlyOwned(const fs::path& folder, const OwnedEntry& owned) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(folder);
        const bool isDirectory = fs::is_directory(it->symlink_status(ec));
        if (!isDirectory && isPrintedCopies(relative)) continue;
        if (!owned(relative, isDirectory)) return false;
    }
    return !ec;
}

// The folders an earlier run of the tool left beside `dest` when it was
// stopped before its end: removed when they are plainly its own.
void removeLeftovers(const fs::path& dest, const OwnedEntry& owned, const InstallStep& step) {
    const std::string destName = dest.filename().string();
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dest.parent_path(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (isLeftoverName(it->path().filename().string(), destName)) found.push_back(it->path());
    for (const fs::path& folder : found) {
        const FileDescriptor lock = lockFolder(folder);
        struct stat info {};
        if (!lock || ::fstat(lock.get(), &info) != 0 || info.st_uid != ::geteuid()) continue;
        if (holdsOnlyOwned(folder, owned)) removeTree(folder, step);
    }
}

}  // namespace

// The whole file, refused when it is larger than the tool reads.
std::optional<std::string> readWholeFile(const fs::path& path, std::size_t maxBytes) {
    std::optional<FileStart> start = readFileStart(path, maxBytes);
    if (!start) return std::nullopt;
    if (start->size > maxBytes)
        throw ToolError(path.string() + ": is " + std::to_string(start->size) + " bytes; the tool reads files of at most " +
                        std::to_string(maxBytes));
    return std::move(start->bytes);
}

// Opened without waiting to see what it is. A pipe is read through that same
// descriptor once its writer has come: poll waits for the first writer (it
// reports no hang-up before one has opened the pipe), and what a writer
// wrote and left behind is there to read. Opening the pipe again to wait
// would wait for a writer yet to come, forever where the only one had
// already written and gone.
FileDescriptor openStream(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) throw ToolError(path.string() + ": no such file");
        throw ToolError(path.string() + ": cannot read: " + errorText());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw ToolError(path.string() + ": cannot read: " + errorText());
    if (S_ISDIR(info.st_mode)) throw ToolError(path.string() + ": is a folder, not a file");
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        throw ToolError(path.string() + ": is neither a file nor a pipe (a socket or device); not read");
    if (S_ISFIFO(info.st_mode)) {
        pollfd writer{fd.get(), POLLIN, 0};
        while (::poll(&writer, 1, -1) < 0)
            if (errno != EINTR) throw ToolError(path.string() + ": cannot read: " + errorText());
    }
    if (::fcntl(fd.get(), F_SETFL, 0) != 0) throw ToolError(path.string() + ": cannot read: " + errorText());
    return fd;
}

// Builds the folder beside `dest`, syncs it and exchanges it with `dest`.
void installFolder(const fs::path& destination, const FolderFiles& files, const OwnedEntry& owned,
                   const InstallStep& step) {
    const fs::path dest = normalDestination(destination);
    const fs::path parent = dest.parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) throw ToolError(parent.string() + ": no such folder");
    removeLeftovers(dest, owned, step);
    const bool exists = fs::exists(fs::symlink_status(dest, ec));
    if (exists) checkReplaceable(dest, owned);
    const FileDescriptor parentFolder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFolder) throw ToolError(parent.string() + ": cannot open: " + errorText());

    stepTo(step, "make the new folder");
    const fs::path fresh = makeSiblingFolder(dest, ".tmp-");
    const FileDescriptor held = lockFolder(fresh);
    try {
        std::set<fs::path> folders{fresh};
        for (const auto& [relative, bytes] : files) {
            const fs::path target = fresh / relative;
            if (folders.insert(target.parent_path()).second) {
                stepTo(step, "make a folder");
                fs::create_directories(target.parent_path());
            }
            stepTo(step, "write a file");
            writeFileDurably(target, bytes);
        }
        const fs::path copies = dest / fs::path(QUENDAR_PRINTER_PATH);
        if (exists && fs::is_regular_file(fs::symlink_status(copies, ec))) {
            stepTo(step, "carry the printed copies over");
            fs::copy_file(copies, fresh / fs::path(QUENDAR_PRINTER_PATH));
            syncPath(fresh / fs::path(QUENDAR_PRINTER_PATH), 0);
        }
        stepTo(step, "open the new folder to all readers");
        fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        for (const fs::path& folder : folders) {
            stepTo(step, "sync a folder");
            syncPath(folder, O_DIRECTORY);
        }
        // A file system that cannot exchange two folders is refused: there
        // the old folder would have to be moved away first, and for a moment
        // nothing would stand at the destination.
        stepTo(step, exists ? "exchange the folders" : "rename the new folder");
        const int from = parentFolder.get();
        const std::string freshName = fresh.filename().string(), destName = dest.filename().string();
        int renamed =
            ::renameat2(from, freshName.c_str(), from, destName.c_str(), exists ? RENAME_EXCHANGE : RENAME_NOREPLACE);
        if (renamed != 0 && errno == EINVAL && !exists)  // no RENAME_NOREPLACE there; a plain rename is as whole
            renamed = ::renameat(from, freshName.c_str(), from, destName.c_str());
        if (renamed != 0) throw ToolError(dest.string() + ": cannot put the new folder in its place: " + errorText());
    } catch (const fs::filesystem_error& e) {
        removeTree(fresh, {});
        throw ToolError(dest.string() + ": " + e.code().message());
    } catch (...) {
        removeTree(fresh, {});
        throw;
    }
    stepTo(step, "sync the parent folder");
    const bool synced = ::fsync(parentFolder.get()) == 0;
    const std::string syncError = synced ? "" : errorText();
    if (exists) removeTree(fresh, step);  // the old folder, under the name the new one had
    if (!synced) throw ToolError(parent.string() + ": the new folder is in place but cannot be synced: " + syncError);
}

}  // namespace quendar::db
