// Whole-file reads and streams of the tool (data_files.h reads the start of
// a file and says what keeps a path from being a folder).
#include "quendar-db/tool_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/file_descriptor.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

std::string errorText() { return std::strerror(errno); }

}  // namespace

// The whole file, refused when it is larger than the tool reads.
std::optional<std::string> readWholeFile(const fs::path& path, std::size_t maxBytes) {
    std::optional<FileStart> start = readFileStart(path, maxBytes);
    if (!start) return std::nullopt;
    if (start->size > maxBytes)
        throw ToolError(path.string() + ": is " + std::to_string(start->size) +
                        " bytes; the tool reads files of at most " + std::to_string(maxBytes));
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

}  // namespace quendar::db
