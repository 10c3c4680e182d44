// Record files and text files: the table of file numbers, record reads
// through the record buffer and its fields, and line reading by the text-file
// rules over 128-byte storage blocks.
#include "io/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fatal.h"

namespace quendar {

namespace {

constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t endOfFileMark = 26;  // Ctrl-Z
constexpr int defaultRecordLength = 128;
constexpr int maxRecordLength = 32767;
constexpr std::size_t maxLineLength = 255;

// Raises "Illegal function call" unless `number` is a file number 1 to 127.
void checkNumber(int number, Here where) {
    if (number < 1 || number > maxFileNumber) fatalError(errc::illegalFunctionCall, where);
}

// The open file under `number` in `mode`; ends the program when the number
// holds no file ("Illegal function call") or one of the other mode
// ("Bad file mode").
OpenFile& fileIn(const FileTable& files, int number, FileMode mode, Here where) {
    checkNumber(number, where);
    OpenFile* file = files.slots[number].get();
    if (file == nullptr) fatalError(errc::illegalFunctionCall, where);
    if (file->mode != mode) fatalError(errc::badFileMode, where);
    return *file;
}

// open(2) without waiting (a pipe with no writer, a serial line), repeated
// when a signal interrupts it.
FileDescriptor openRetrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

// The report for a data file that cannot be opened for reading.
int openFailureCode(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return errc::fileNotFound;
        case EMFILE:
        case ENFILE: return errc::tooManyFiles;
        default: return diskReadErrorCode(err);
    }
}

// The report for a missing record file that cannot be created.
int createFailureCode(int err) {
    switch (err) {
        case EROFS:
        case EACCES:
        case EPERM:
        case EEXIST:  // a symbolic link stands in the file's place
        case ELOOP: return errc::diskWriteProtect;
        case ENOSPC:
        case EDQUOT:
        case EMFILE:
        case ENFILE: return errc::tooManyFiles;
        case ENOENT:
        case ENOTDIR:
            // The data directory itself is not there: its drive is not ready.
            return errc::diskNotReady;
        default: return diskReadErrorCode(err);
    }
}

// The report for a name that stands for something other than a regular
// file: a folder is not a data file at all; pipes, sockets and devices are
// files of the wrong kind. 0 for a regular file.
int fileKindCode(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return errc::fileNotFound;
    return errc::badFileMode;
}

// The refusal of a name that is not a regular file (fileKindCode not 0).
DataFileOpening refusalOfKind(mode_t mode) { return {{}, fileKindCode(mode), S_ISDIR(mode) ? EISDIR : 0}; }

// Takes a freshly opened descriptor when it is a regular file: it is made
// blocking again and returned; anything else is closed and refused.
DataFileOpening acceptRegularFile(FileDescriptor fd) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        const int err = errno;
        return {{}, diskReadErrorCode(err), err};
    }
    if (fileKindCode(info.st_mode) != 0) return refusalOfKind(info.st_mode);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        return {{}, diskReadErrorCode(err), err};
    }
    return {std::move(fd), 0};
}

// The next character of a text file without taking it; nothing when the end
// of the file or its Ctrl-Z has been reached. Loads the next block when the
// current one is used up.
std::optional<std::uint8_t> peekChar(OpenFile& file, Here where) {
    if (file.endOfData) return std::nullopt;
    if (file.blockPos >= file.block.size()) {
        // A file may be as long as it likes (or never end): each block is a
        // point where a stop request ends the read.
        if (file.stopCheck) file.stopCheck();
        file.block.assign(blockSize, 0);
        file.blockPos = 0;
        std::size_t got = readAt(file.fd.get(), file.block.data(), blockSize, file.nextBlockOffset, file.name, where);
        if (got == 0) {
            file.block.clear();
            file.endOfData = true;
            return std::nullopt;
        }
        // A short last block reads as if zero bytes filled it up.
        file.nextBlockOffset += blockSize;
    }
    std::uint8_t c = file.block[file.blockPos];
    if (c == endOfFileMark) {
        file.endOfData = true;
        return std::nullopt;
    }
    return c;
}

// Moves past the character that peekChar showed.
void takeChar(OpenFile& file) { ++file.blockPos; }

// Takes a line-ending carriage return, and the line feed right after it.
void takeLineEnd(OpenFile& file, Here where) {
    takeChar(file);
    std::optional<std::uint8_t> next = peekChar(file, where);
    if (next && *next == lineFeed) takeChar(file);
}

}  // namespace

// Reads up to `length` bytes at `offset`; returns how many were there before
// the end of the file. A failing read ends the program.
std::size_t readAt(int fd, std::uint8_t* target, std::size_t length, std::int64_t offset, Here where) {
    return readAt(fd, target, length, offset, std::string_view(), where);
}

std::size_t readAt(int fd, std::uint8_t* target, std::size_t length, std::int64_t offset, std::string_view file,
                   Here where) {
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, target + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            const int err = errno;
            if (err == EINTR) continue;
            if (file.empty()) diskReadError(err, where);
            fatalErrorOnFile(diskReadErrorCode(err), file, err, where);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

FileTable::~FileTable() { closeAllFiles(*this); }

DataFileOpening tryOpenDataFile(const std::string& path, DataFileUse use) {
    // Something that is plainly not a regular file is refused without being
    // opened at all (opening a device can do things of its own); the check
    // after opening is the one that counts.
    if (struct stat info{}; ::stat(path.c_str(), &info) == 0) {
        if (fileKindCode(info.st_mode) != 0) return refusalOfKind(info.st_mode);
    }
    FileDescriptor fd = openRetrying(path, O_RDONLY);
    if (fd) return acceptRegularFile(std::move(fd));
    if (use == DataFileUse::Read || (errno != ENOENT && errno != ENOTDIR)) return {{}, openFailureCode(errno), errno};

    // Missing: created empty, here and nowhere else. O_EXCL refuses any name
    // that already stands for something, a dangling symbolic link included.
    fd = openRetrying(path, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd) return acceptRegularFile(std::move(fd));
    if (errno != EEXIST) return {{}, createFailureCode(errno), errno};
    // Something took the name meanwhile: a file that can be read now is
    // read; a link that still leads nowhere is not followed.
    fd = openRetrying(path, O_RDONLY);
    if (fd) return acceptRegularFile(std::move(fd));
    if (errno == ENOENT) return {{}, createFailureCode(EEXIST), EEXIST};
    return {{}, openFailureCode(errno), errno};
}

std::string dataFilePath(const FileTable& files, std::string_view name, Here where) {
    // Names are fixed texts of the program; one that could leave the
    // directory is refused all the same.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        fatalError(errc::illegalFunctionCall, where);
    if (files.directory.empty()) return std::string(name);
    return files.directory + "/" + std::string(name);
}

FileDescriptor openDataFile(const FileTable& files, std::string_view name, DataFileUse use, Here where) {
    DataFileOpening opened = tryOpenDataFile(dataFilePath(files, name, where), use);
    if (!opened.fd) fatalErrorOnFile(opened.error, name, opened.cause, where);
    return std::move(opened.fd);
}

// Opens (creating it empty when missing) a record file in random mode.
void openRecordFile(FileTable& files, int number, std::string_view name, int recordLength, Here where) {
    checkNumber(number, where);
    if (files.slots[number]) fatalError(errc::fileAlreadyOpen, where);
    if (recordLength == 0) recordLength = defaultRecordLength;
    if (recordLength < 0 || recordLength > maxRecordLength) fatalError(errc::illegalFunctionCall, where);

    // Only a missing file is created; an existing one is never written.
    FileDescriptor fd = openDataFile(files, name, DataFileUse::ReadOrCreate, where);

    auto file = std::make_unique<OpenFile>();
    file->mode = FileMode::Random;
    file->fd = std::move(fd);
    file->name = std::string(name);
    file->recordLength = recordLength;
    file->recordBuffer.assign(static_cast<std::size_t>(recordLength), 0);
    files.slots[number] = std::move(file);
}

// Lays the named fields over the record buffer, from its first byte on.
void defineFields(FileTable& files, int number, const std::vector<int>& widths, Here where) {
    OpenFile& file = fileIn(files, number, FileMode::Random, where);
    long total = 0;
    for (int width : widths) {
        if (width < 0) fatalError(errc::illegalFunctionCall, where);
        total += width;
        if (total > file.recordLength) fatalError(errc::fieldOverflow, where);
    }
    file.fieldWidths = widths;
}

// Fills the record buffer with record `recordNumber`, read from the file now.
void readRecord(FileTable& files, int number, int recordNumber, Here where) {
    OpenFile& file = fileIn(files, number, FileMode::Random, where);
    if (recordNumber == 0) fatalError(errc::badRecordNumber, where);
    if (recordNumber < 0) fatalError(errc::illegalFunctionCall, where);
    if (files.stopCheck) files.stopCheck();
    const std::int64_t offset = static_cast<std::int64_t>(recordNumber - 1) * file.recordLength;
    std::size_t got =
        readAt(file.fd.get(), file.recordBuffer.data(), file.recordBuffer.size(), offset, file.name, where);
    // Whatever lies beyond the end of the file reads as zero bytes.
    std::fill(file.recordBuffer.begin() + static_cast<std::ptrdiff_t>(got), file.recordBuffer.end(), 0);
}

// The current text of field `field` (1-based, in the order defined).
std::string fieldText(const FileTable& files, int number, int field, Here where) {
    const OpenFile& file = fileIn(files, number, FileMode::Random, where);
    if (field < 1 || field > static_cast<int>(file.fieldWidths.size())) fatalError(errc::illegalFunctionCall, where);
    std::size_t start = 0;
    for (int i = 0; i < field - 1; ++i) start += static_cast<std::size_t>(file.fieldWidths[i]);
    const auto width = static_cast<std::size_t>(file.fieldWidths[field - 1]);
    return std::string(reinterpret_cast<const char*>(file.recordBuffer.data()) + start, width);
}

// Opens an existing text file in input mode; nothing is read yet.
void openTextFile(FileTable& files, int number, std::string_view name, Here where) {
    checkNumber(number, where);
    if (files.slots[number]) fatalError(errc::fileAlreadyOpen, where);
    FileDescriptor fd = openDataFile(files, name, DataFileUse::Read, where);

    auto file = std::make_unique<OpenFile>();
    file->mode = FileMode::Input;
    file->fd = std::move(fd);
    file->name = std::string(name);
    file->stopCheck = files.stopCheck;
    files.slots[number] = std::move(file);
}

// The next line of a text file, without its line end.
std::string readTextLine(FileTable& files, int number, Here where) {
    OpenFile& file = fileIn(files, number, FileMode::Input, where);
    // No line left: at the first read, an empty file (or one that begins
    // with its Ctrl-Z).
    if (!peekChar(file, where)) fatalErrorOnFile(errc::inputPastEnd, file.name, ENODATA, where);

    std::string line;
    bool afterLineFeed = false;  // the last character kept was a line feed
    while (line.size() < maxLineLength) {
        std::optional<std::uint8_t> c = peekChar(file, where);
        if (!c) break;
        if (*c == carriageReturn && !afterLineFeed) {
            takeLineEnd(file, where);
            return line;
        }
        takeChar(file);
        if (*c == 0) continue;
        afterLineFeed = (*c == lineFeed);
        line.push_back(static_cast<char>(*c));
    }
    if (line.size() == maxLineLength && !afterLineFeed) {
        // A line of exactly 255 characters is not cut: its own line end (after
        // any zero bytes, which belong to no line) still ends it.
        std::optional<std::uint8_t> c = peekChar(file, where);
        while (c && *c == 0) {
            takeChar(file);
            c = peekChar(file, where);
        }
        if (c && *c == carriageReturn) takeLineEnd(file, where);
    }
    return line;
}

// True when no character is left, or the next one is Ctrl-Z; reads nothing away.
bool atEndOfFile(FileTable& files, int number, Here where) {
    OpenFile& file = fileIn(files, number, FileMode::Input, where);
    return !peekChar(file, where).has_value();
}

// Closes the file under `number` and frees the number.
void closeFile(FileTable& files, int number) {
    if (number < 1 || number > maxFileNumber || !files.slots[number]) return;
    // Nothing was written, so a failing close loses nothing.
    files.slots[number].reset();
}

// Closes every open file.
void closeAllFiles(FileTable& files) {
    for (int number = 1; number <= maxFileNumber; ++number) closeFile(files, number);
}

// How many file numbers hold an open file.
int openFileCount(const FileTable& files) {
    int count = 0;
    for (const auto& slot : files.slots)
        if (slot) ++count;
    return count;
}

}  // namespace quendar
