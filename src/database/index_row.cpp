#include "database/index_row.h"

namespace quendar {

namespace {

// Each index word holds 14 descriptor bits; bits 14 and 15 are never used.
constexpr int bitsPerWord = 14;

}  // namespace

std::optional<DescriptorBit> descriptorBit(int d, int descriptorCount) {
    // Descriptor 1 is the top digit of one long bit number cut into 14-bit
    // groups from its low end, so the position counts down from the last id.
    if (d < 1 || d > descriptorCount) return std::nullopt;
    const int position = descriptorCount - d;
    const int word = position / bitsPerWord;
    if (word >= indexWordsPerFinding) return std::nullopt;
    return DescriptorBit{word, static_cast<std::uint16_t>(1u << (position % bitsPerWord))};
}

bool hasDescriptor(const FindingIndex& index, int f, int d, int descriptorCount) {
    // A finding or descriptor outside the index has no bit to look at and
    // carries nothing.
    if (f < 1 || f > maxFindings) return false;
    const std::optional<DescriptorBit> bit = descriptorBit(d, descriptorCount);
    if (!bit) return false;
    return (static_cast<std::uint16_t>(index.words[indexWordsPerFinding * (f - 1) + bit->word]) & bit->mask) != 0;
}

}  // namespace quendar
