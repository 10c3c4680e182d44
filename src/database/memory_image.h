// The memory-image container of the index files: a 7-byte header (marker
// 0xFD, then the segment, offset and length words, little-endian) and
// `length` data bytes. Everything that reads or writes such a header, the
// loader, the database tool and the test fixtures alike, goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quendar {

constexpr std::uint8_t memoryImageMarker = 0xFD;
constexpr std::size_t memoryImageHeaderBytes = 7;

struct MemoryImageHeader {
    std::uint8_t marker = memoryImageMarker;
    std::uint16_t segment = 0;  // where the image was saved from; never used by the loader
    std::uint16_t offset = 0;   // likewise
    std::uint16_t length = 0;   // data bytes after the header
};

// The header held by the first memoryImageHeaderBytes bytes of `bytes`.
MemoryImageHeader parseMemoryImageHeader(std::span<const std::uint8_t, memoryImageHeaderBytes> bytes);

// True when the header's marker says the file is a memory image.
bool isMemoryImage(const MemoryImageHeader& header);

// The 7 bytes of a header.
std::string memoryImageHeaderText(const MemoryImageHeader& header);

// A whole memory-image file of 16-bit words: segment and offset 0, the
// length of the words' bytes, then the words.
std::string memoryImage(std::span<const std::int16_t> words);

}  // namespace quendar
