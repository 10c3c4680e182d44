// Record files and text files, opened under file numbers 1 to 127 and read
// by the storage-block rules of the data files, and the one way every data
// file is opened. Every failure ends the program through fatalError.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_descriptor.h"
#include "io/item_rules.h"  // Here

namespace quendar {

constexpr int maxFileNumber = 127;
constexpr int blockSize = 128;

enum class FileMode { Input, Random };

struct OpenFile {
    FileMode mode = FileMode::Input;
    FileDescriptor fd;
    std::string name;  // as opened ("@HA.OVL"), for the reports
    // Random mode: record length and buffer, and the field widths.
    int recordLength = 0;
    std::vector<std::uint8_t> recordBuffer;
    std::vector<int> fieldWidths;
    // Input mode: the current 128-byte block (a short last block is padded
    // with zero bytes), the read position in it, and where the next block
    // starts in the file.
    std::vector<std::uint8_t> block;
    std::size_t blockPos = 0;
    std::int64_t nextBlockOffset = 0;
    bool endOfData = false;  // the file's end (or its Ctrl-Z) has been reached
    // The table's stopCheck, asked before each block is read.
    std::function<void()> stopCheck;
};

struct FileTable {
    explicit FileTable(std::string dataDirectory) : directory(std::move(dataDirectory)) {}
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    // Where data files are looked up ("." in the program).
    std::string directory;
    // Asked between the steps of reads that can run long (a text file of
    // any size is read block by block); raises TerminateRequested when the
    // program has been told to stop. Empty: nothing is asked.
    std::function<void()> stopCheck;
    // Slot n holds file number n; slot 0 is unused.
    std::array<std::unique_ptr<OpenFile>, maxFileNumber + 1> slots{};
};

// How a data file is opened: to be read, or (a record file) to be read and
// created empty in the data folder when it is missing.
enum class DataFileUse { Read, ReadOrCreate };

// An opened data file's descriptor, or (no descriptor) the code of the report that
// refuses it and the errno that says why (EISDIR for a folder, EACCES for a
// file that may not be read; 0 when none does).
struct DataFileOpening {
    FileDescriptor fd;
    int error = 0;
    int cause = 0;
};

// Opens the data file at `path` for reading without ever waiting: only a
// regular file (or a symbolic link to one) is taken. Refusals:
// - missing, or a folder: "File not found" (53), unless created (below);
// - a pipe, socket or device: "Bad file mode" (54);
// - no descriptor left: "Too many files" (67);
// - any other failure: "Disk not Ready" (71) or "Disk Media Error" (72).
// With ReadOrCreate a missing file is created empty in its folder, never
// through a symbolic link, and an existing one is never written. When that
// creation fails: "Disk Write Protect" (70) for a folder that may not be
// written or a link in the file's place, "Too many files" (67) for a full
// disk, "Disk not Ready" (71) when the folder itself is missing.
DataFileOpening tryOpenDataFile(const std::string& path, DataFileUse use);

// The path of the data file `name` in the table's folder; a name that could
// leave the folder is "Illegal function call".
std::string dataFilePath(const FileTable& files, std::string_view name, Here where = Here::current());

// tryOpenDataFile for the data file `name` in the table's folder; a refusal
// ends the program with its report.
FileDescriptor openDataFile(const FileTable& files, std::string_view name, DataFileUse use,
                            Here where = Here::current());

void openRecordFile(FileTable& files, int number, std::string_view name, int recordLength,
                    Here where = Here::current());
void defineFields(FileTable& files, int number, const std::vector<int>& widths, Here where = Here::current());
void readRecord(FileTable& files, int number, int recordNumber, Here where = Here::current());
// The current text of field `field` (1-based, in the order defined).
std::string fieldText(const FileTable& files, int number, int field, Here where = Here::current());

void openTextFile(FileTable& files, int number, std::string_view name, Here where = Here::current());
std::string readTextLine(FileTable& files, int number, Here where = Here::current());
bool atEndOfFile(FileTable& files, int number, Here where = Here::current());

// Closing a number that has no open file does nothing.
void closeFile(FileTable& files, int number);
void closeAllFiles(FileTable& files);
// How many files are open (used by checks between operations).
int openFileCount(const FileTable& files);

// Reads up to `length` bytes at `offset` of an open descriptor; fewer only
// at the end of the file. Returns how many were read; a failing read ends
// the program with the disk's error.
std::size_t readAt(int fd, std::uint8_t* target, std::size_t length, std::int64_t offset, Here where = Here::current());
// The same for the data file `file`, which the report of a failing read names.
std::size_t readAt(int fd, std::uint8_t* target, std::size_t length, std::int64_t offset, std::string_view file,
                   Here where = Here::current());

}  // namespace quendar
