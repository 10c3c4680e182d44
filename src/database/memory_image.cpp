// Reading and writing the memory-image header and the words of its data part.
#include "database/memory_image.h"

namespace quendar {

namespace {

std::uint16_t wordAt(std::span<const std::uint8_t, memoryImageHeaderBytes> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void appendWord(std::string& out, std::uint16_t word) {
    out.push_back(static_cast<char>(word & 0xFF));
    out.push_back(static_cast<char>(word >> 8));
}

}  // namespace

// Byte 0 is the marker; the words follow at 1, 3 and 5.
MemoryImageHeader parseMemoryImageHeader(std::span<const std::uint8_t, memoryImageHeaderBytes> bytes) {
    return {bytes[0], wordAt(bytes, 1), wordAt(bytes, 3), wordAt(bytes, 5)};
}

bool isMemoryImage(const MemoryImageHeader& header) { return header.marker == memoryImageMarker; }

// Marker, segment, offset, length.
std::string memoryImageHeaderText(const MemoryImageHeader& header) {
    std::string out(1, static_cast<char>(header.marker));
    appendWord(out, header.segment);
    appendWord(out, header.offset);
    appendWord(out, header.length);
    return out;
}

// Header and data part; the words little-endian.
std::string memoryImage(std::span<const std::int16_t> words) {
    MemoryImageHeader header;
    header.length = static_cast<std::uint16_t>(words.size() * 2);
    std::string out = memoryImageHeaderText(header);
    for (std::int16_t w : words) appendWord(out, static_cast<std::uint16_t>(w));
    return out;
}

}  // namespace quendar
