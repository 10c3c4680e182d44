// Reads that never wait: a file is opened without blocking and judged by
// what was opened, so a pipe or a device put in a database's place is
// refused rather than waited on.
#include "results/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/file_descriptor.h"

namespace quendar {

namespace fs = std::filesystem;

// Opened without waiting (O_NONBLOCK), judged by what was opened.
std::optional<FileStart> readFileStart(const fs::path& path, std::size_t maxBytes) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw DataError(path.string() + ": cannot read: " + std::strerror(errno));
    }
    const int fd = file.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw DataError(path.string() + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw DataError(path.string() + ": is a folder, not a file");
    if (!S_ISREG(info.st_mode))
        throw DataError(path.string() + ": is not a regular file (a pipe, socket or device); not read");
    FileStart start;
    start.size = static_cast<std::uint64_t>(info.st_size);
    start.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(start.size, maxBytes)));
    std::size_t done = 0;
    while (done < start.bytes.size()) {
        const ssize_t n = ::read(fd, start.bytes.data() + done, start.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw DataError(path.string() + ": cannot read: " + std::strerror(errno));
        if (n == 0) break;  // the file shrank while it was read
        done += static_cast<std::size_t>(n);
    }
    start.bytes.resize(done);
    return start;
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

}  // namespace quendar
