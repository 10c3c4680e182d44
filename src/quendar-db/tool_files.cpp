// Whole-file reads, and what keeps a path from being a folder to read.
#include "tool_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/file_descriptor.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

std::string errorText() { return std::strerror(errno); }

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

// The error of following the path, in words.
std::string folderProblem(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::is_directory(status)) return {};
    if (ec == std::errc::too_many_symbolic_link_levels) return "a loop of symbolic links";
    if (ec && ec != std::errc::no_such_file_or_directory) return ec.message();
    if (fs::exists(status)) return "is not a folder";
    return fs::is_symlink(fs::symlink_status(path, ec)) ? "a symbolic link to nothing that exists" : "no such folder";
}

}  // namespace quendar::db
