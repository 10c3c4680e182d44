// The replace-as-a-whole installation of a folder. The new folder is built
// next to the destination (same file system), every file and folder of it
// synced, and then exchanged with the destination in one rename (renameat2
// with RENAME_EXCHANGE), so that the destination's name never stands for
// nothing or for half a folder. The printed copies are linked into the new
// folder before the exchange, so that a copy appended at any moment lands
// in the one file both folders name. After the exchange the parent is
// synced and the old folder, now under the new one's former name, is
// retired: what others wrote into it moves over, the rest goes.
#include "quendar-db/folder_install.h"

#include <fcntl.h>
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
#include "quendar-db/carry_over.h"
#include "quendar-db/destination_lock.h"
#include "io/file_descriptor.h"
#include "io/fs/remove_tree.h"
#include "io/fs/stale_folders.h"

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
        if (ec == std::errc::too_many_symbolic_link_levels)
            throw ToolError(dest.string() + ": a loop of symbolic links");
        if (ec) throw ToolError(dest.string() + ": a symbolic link to nothing that exists");
    }
    if (p == p.root_path() || !p.has_filename()) throw ToolError(dest.string() + ": not a folder the tool can write");
    return p;
}

std::string errorText() { return std::strerror(errno); }

// A new, empty folder beside `dest`, named after it.
fs::path makeSiblingFolder(const fs::path& dest, const std::string& tag) {
    std::string pattern = dest.string() + tag + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw ToolError(dest.parent_path().string() + ": cannot make a folder there: " + errorText());
    return fs::path(buffer.data());
}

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

// Makes a folder's entries durable.
void syncFolder(const fs::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!fd || ::fsync(fd.get()) != 0) throw ToolError(path.string() + ": cannot sync: " + errorText());
}

// The folder opened and locked, so that the clean-up of a later run leaves
// it alone while this run works in it (a link is not followed).
FileDescriptor lockFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
    return fd;
}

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
bool isLeftoverName(std::string_view name, const std::string& destName) {
    for (const char* tag : {".tmp-", ".old-"}) {
        const std::string lead = destName + tag;
        if (name.size() == lead.size() + 6 && name.starts_with(lead) &&
            std::all_of(name.begin() + static_cast<long>(lead.size()), name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            return true;
    }
    return false;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Whether a left folder holds nothing but what `owned` accepts. Its printed
// copies may go only where they are the destination's own file, linked.
bool holdsOnlyOwned(const fs::path& folder, const fs::path& dest, const OwnedEntry& owned) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(folder);
        const bool isDirectory = fs::is_directory(it->symlink_status(ec));
        if (!isDirectory && isPrintedCopies(relative) && sameFile(it->path(), dest / relative)) continue;
        if (!owned(relative, isDirectory)) return false;
    }
    return !ec;
}

// The folders an earlier run of the tool left beside `dest` when it was
// stopped before its end: removed when they are plainly its own.
void removeLeftovers(const fs::path& dest, const OwnedEntry& owned, const InstallStep& step) {
    const std::string destName = dest.filename().string();
    StaleFolderKind kind;
    kind.named = [&](std::string_view name) { return isLeftoverName(name, destName); };
    kind.owner = ::geteuid();
    kind.removable = [&](const std::string& folder) { return holdsOnlyOwned(folder, dest, owned); };
    removeStaleFolders(dest.parent_path().string(), kind, step);
}

// The printed copies of `dest` linked into the new folder: from here on a
// copy appended through either name is in the one file. Where no link can
// be made (a file system without them, another user's file), the file is
// moved over after the exchange instead.
void linkPrintedCopies(const fs::path& dest, const fs::path& fresh, const InstallStep& step) {
    const fs::path copies = dest / fs::path(QUENDAR_PRINTER_PATH);
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(copies, ec))) return;
    stepTo(step, "link the printed copies");
    ::link(copies.c_str(), (fresh / fs::path(QUENDAR_PRINTER_PATH)).c_str());
}

// What could not be carried over, for the message.
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

}  // namespace

// Builds the folder beside `dest`, syncs it and exchanges it with `dest`.
void installFolder(const fs::path& destination, const FolderFiles& files, const OwnedEntry& owned,
                   const InstallStep& step) {
    const fs::path dest = normalDestination(destination);
    const fs::path parent = dest.parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) throw ToolError(parent.string() + ": no such folder");
    const FileDescriptor parentFolder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFolder) throw ToolError(parent.string() + ": cannot open: " + errorText());
    const std::string destName = dest.filename().string();
    const DestinationLock turn(parentFolder.get(), parent.string(), destName);
    removeLeftovers(dest, owned, step);
    const bool exists = fs::exists(fs::symlink_status(dest, ec));
    if (exists) checkReplaceable(dest, owned);

    stepTo(step, "make the new folder");
    const fs::path fresh = makeSiblingFolder(dest, ".tmp-");
    const FileDescriptor held = lockFolder(fresh);
    const std::string freshName = fresh.filename().string();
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
        if (exists) linkPrintedCopies(dest, fresh, step);
        stepTo(step, "open the new folder to all readers");
        fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        for (const fs::path& folder : folders) {
            stepTo(step, "sync a folder");
            syncFolder(folder);
        }
        // A file system that cannot exchange two folders is refused: there
        // the old folder would have to be moved away first, and for a moment
        // nothing would stand at the destination.
        stepTo(step, exists ? "exchange the folders" : "rename the new folder");
        const int from = parentFolder.get();
        int renamed =
            ::renameat2(from, freshName.c_str(), from, destName.c_str(), exists ? RENAME_EXCHANGE : RENAME_NOREPLACE);
        if (renamed != 0 && errno == EINVAL && !exists)  // no RENAME_NOREPLACE there; a plain rename is as whole
            renamed = ::renameat(from, freshName.c_str(), from, destName.c_str());
        if (renamed != 0) throw ToolError(dest.string() + ": cannot put the new folder in its place: " + errorText());
    } catch (const fs::filesystem_error& e) {
        removeTree(fresh.string());
        throw ToolError(dest.string() + ": " + e.code().message());
    } catch (...) {
        removeTree(fresh.string());
        throw;
    }
    stepTo(step, "sync the parent folder");
    const bool synced = ::fsync(parentFolder.get()) == 0;
    const std::string syncError = synced ? "" : errorText();
    // The old folder, under the name the new one had.
    const std::vector<std::string> kept =
        exists ? retireOldFolder(parentFolder.get(), freshName, destName, owned, step) : std::vector<std::string>{};
    if (!synced) throw ToolError(parent.string() + ": the new folder is in place but cannot be synced: " + syncError);
    if (!kept.empty())
        throw ToolError(dest.string() + ": the new folder is in place, but " + listed(kept) +
                        ", written into the old one meanwhile, could not be moved into it; " + fresh.string() +
                        " keeps them");
}

}  // namespace quendar::db
