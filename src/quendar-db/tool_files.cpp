// Whole-file reads and the replace-as-a-whole installation of a folder.
// The new folder is built next to the destination (same file system, so the
// renames cannot fail half-way for a copy), the old one is renamed away, the
// new one renamed in, and only then is the old one removed.
#include "tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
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

// Writes one file and makes sure its bytes reached the disk.
void writeFileDurably(const fs::path& path, const std::string& bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) throw ToolError(path.string() + ": cannot create: " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ToolError(path.string() + ": cannot write: " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || !fd.close()) throw ToolError(path.string() + ": cannot write: " + std::strerror(errno));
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

}  // namespace

// Opened without waiting (O_NONBLOCK), judged by what was opened.
std::optional<FileStart> readFileStart(const fs::path& path, std::size_t maxBytes) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw ToolError(path.string() + ": cannot read: " + std::strerror(errno));
    }
    const int fd = file.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw ToolError(path.string() + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw ToolError(path.string() + ": is a folder, not a file");
    if (!S_ISREG(info.st_mode)) throw ToolError(path.string() + ": is not a regular file (a pipe, socket or device); not read");
    FileStart start;
    start.size = static_cast<std::uint64_t>(info.st_size);
    start.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(start.size, maxBytes)));
    std::size_t done = 0;
    while (done < start.bytes.size()) {
        const ssize_t n = ::read(fd, start.bytes.data() + done, start.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(path.string() + ": cannot read: " + std::strerror(errno));
        if (n == 0) break;  // the file shrank while it was read
        done += static_cast<std::size_t>(n);
    }
    start.bytes.resize(done);
    return start;
}

// The whole file, refused when it is larger than the tool reads.
std::optional<std::string> readWholeFile(const fs::path& path, std::size_t maxBytes) {
    std::optional<FileStart> start = readFileStart(path, maxBytes);
    if (!start) return std::nullopt;
    if (start->size > maxBytes)
        throw ToolError(path.string() + ": is " + std::to_string(start->size) + " bytes; the tool reads files of at most " +
                        std::to_string(maxBytes));
    return std::move(start->bytes);
}

// Builds the folder beside `dest` and swaps it in.
void installFolder(const fs::path& destination, const FolderFiles& files, const OwnedEntry& owned) {
    const fs::path dest = normalDestination(destination);
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(dest, ec));
    if (exists) checkReplaceable(dest, owned);
    if (!fs::is_directory(dest.parent_path(), ec))
        throw ToolError(dest.parent_path().string() + ": no such folder");

    const fs::path fresh = makeSiblingFolder(dest, ".tmp-");
    try {
        for (const auto& [relative, bytes] : files) {
            const fs::path target = fresh / relative;
            fs::create_directories(target.parent_path());
            writeFileDurably(target, bytes);
        }
        fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        if (!exists) {
            fs::rename(fresh, dest);
            return;
        }
        const fs::path copies = dest / fs::path(QUENDAR_PRINTER_PATH);
        if (fs::is_regular_file(fs::symlink_status(copies, ec)))
            fs::copy_file(copies, fresh / fs::path(QUENDAR_PRINTER_PATH));
        const fs::path old = makeSiblingFolder(dest, ".old-");
        fs::rename(dest, old);  // replaces the empty folder just made
        try {
            fs::rename(fresh, dest);
        } catch (...) {
            fs::rename(old, dest);
            throw;
        }
        fs::remove_all(old, ec);
    } catch (const fs::filesystem_error& e) {
        fs::remove_all(fresh, ec);
        throw ToolError(dest.string() + ": " + e.code().message());
    } catch (...) {
        fs::remove_all(fresh, ec);
        throw;
    }
}

}  // namespace quendar::db
