// The memory-image loader and the loading of the three index files at
// start-up (JSUM.BIN, JINT.BIN, REFYR.BIN).
//
// The container's header is read by database/memory_image.h. Files are read in
// 128-byte blocks, so a file whose size is not a multiple of 128 reads as if
// zero bytes filled its last block: a data part short by no more than that
// remainder loads with zeros, one that needs a further block is
// "Input past end".
//
// Choices where the format leaves room:
// - A length word of 0 loads nothing; the target keeps its zeros.
// - A length word above the target's capacity loads the first `capacity`
//   words and reads nothing further (the rest of the file is not looked at,
//   so it may also be missing).
// - An odd length fills only the low byte of the last word.
// - The files are opened like every data file (openDataFile): a missing one
//   is "File not found", a pipe or device "Bad file mode", any other refusal
//   to open it (permission, for one) "Disk not Ready" or "Disk Media Error".
// - JSUM.BIN whose finding count is negative or above 820 is refused with
//   "Bad file mode": the index holds no more than 820 rows, and a search over
//   more would read past it.
#include "database/index_files.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "io/fatal.h"
#include "database/memory_image.h"

namespace quendar {

namespace {

// The bytes a read may use: the file's bytes and the zeros that complete its
// last 128-byte block.
std::size_t readableBytes(std::size_t fileBytes) { return (fileBytes + blockSize - 1) / blockSize * blockSize; }

}  // namespace

// Loads the data part of a memory-image file into target[0..capacity-1].
void loadMemoryImage(const FileTable& files, std::string_view fileName, std::int16_t* target, int capacity,
                     Here where) {
    const FileDescriptor file = openDataFile(files, fileName, DataFileUse::Read, where);

    std::array<std::uint8_t, memoryImageHeaderBytes> headerBytes{};
    const std::size_t headerGot = readAt(file.get(), headerBytes.data(), headerBytes.size(), 0, fileName, where);
    const MemoryImageHeader header = parseMemoryImageHeader(headerBytes);
    // An empty file has no first byte and so no marker either.
    if (headerGot == 0 || !isMemoryImage(header)) fatalErrorOnFile(errc::badFileMode, fileName, where);

    const std::size_t length = header.length;
    const std::size_t capacityBytes = static_cast<std::size_t>(std::max(capacity, 0)) * 2;
    const std::size_t wanted = std::min(length, capacityBytes);

    // A header cut short means the file ends inside its first block: the rest
    // of the header and the data part then come from the zero fill.
    std::vector<std::uint8_t> data(wanted, 0);
    const std::size_t dataGot = headerGot < memoryImageHeaderBytes
                                    ? 0
                                    : readAt(file.get(), data.data(), wanted, memoryImageHeaderBytes, fileName, where);
    const std::size_t fileBytes = headerGot + dataGot;
    const std::size_t usable = std::min(wanted, readableBytes(fileBytes) - memoryImageHeaderBytes);

    // Copy what the file (with its block fill) supplies, low byte first, so
    // that an early end leaves the bytes before it in place: the words it
    // holds whole, then the low byte of one it holds only half of.
    const std::size_t wholeWords = usable / 2;
    for (std::size_t w = 0; w < wholeWords; ++w)
        target[w] = static_cast<std::int16_t>(data[2 * w] | (static_cast<unsigned>(data[2 * w + 1]) << 8));
    if (usable % 2 != 0) {
        const auto word = static_cast<std::uint16_t>(target[wholeWords]);
        target[wholeWords] = static_cast<std::int16_t>((word & 0xFF00u) | data[usable - 1]);
    }
    if (usable < wanted) fatalErrorOnFile(errc::inputPastEnd, fileName, where);
}

bool isFindingCount(int count) { return count >= 0 && count <= maxFindings; }

// The three files in order, each heard of once it is in.
void loadIndexFiles(const FileTable& files, IndexFiles& into, const IndexFileLoaded& loaded) {
    const auto done = [&](std::string_view name) {
        if (loaded) loaded(name);
    };
    loadMemoryImage(files, indexFileNames[0], into.summary.data(), summaryWords);
    if (!isFindingCount(into.summary[0])) fatalErrorOnFile(errc::badFileMode, indexFileNames[0]);
    into.totalFindings = into.summary[0];
    done(indexFileNames[0]);
    loadMemoryImage(files, indexFileNames[1], into.index.words.data(), indexWords);
    done(indexFileNames[1]);
    loadMemoryImage(files, indexFileNames[2], into.referenceYears.years.data(), referenceYearWords);
    done(indexFileNames[2]);
}

}  // namespace quendar
