// Record files and text files, opened under file numbers 1 to 127 and read
// by the storage-block rules of the data files. Every failure ends the
// program through fatalError.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/output_stream.h"  // Here

namespace quendar {

constexpr int maxFileNumber = 127;
constexpr int blockSize = 128;

enum class FileMode { Input, Random };

struct OpenFile {
    FileMode mode = FileMode::Input;
    int fd = -1;
    std::string name;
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
};

struct FileTable {
    explicit FileTable(std::string dataDirectory) : directory(std::move(dataDirectory)) {}
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    // Where data files are looked up ("." in the program).
    std::string directory;
    // Slot n holds file number n; slot 0 is unused.
    std::array<std::unique_ptr<OpenFile>, maxFileNumber + 1> slots{};
};

void openRecordFile(FileTable& files, int number, std::string_view name, int recordLength, Here where = Here::current());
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

}  // namespace quendar
