// The descriptor catalogue (the built-in table of 37 descriptors), the
// finding index and the reference years, with the two look-ups over them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quendar {

constexpr int maxDescriptors = 37;
constexpr int maxFindings = 820;
constexpr int indexWordsPerFinding = 3;
constexpr int summaryWords = 38;                                    // JSUM.BIN target
constexpr int indexWords = maxFindings * indexWordsPerFinding;      // JINT.BIN target, 2,460
constexpr int referenceYearWords = 30;                              // REFYR.BIN target

struct Descriptor {
    std::string name;
    std::string abbr1;
    std::string abbr2;
    std::int16_t entries = 0;
};

// Rows 1 to 37; row 0 is unused so that row d is descriptor d.
struct DescriptorCatalogue {
    std::array<Descriptor, maxDescriptors + 1> rows{};
    const Descriptor& operator[](int id) const { return rows[id]; }
    Descriptor& operator[](int id) { return rows[id]; }
};

// Three words a finding: finding f's row is words 3(f-1) .. 3(f-1)+2.
struct FindingIndex {
    std::array<std::int16_t, indexWords> words{};
};

// Entries 0-25 for "A"-"Z", 26-29 for "a"-"d".
struct ReferenceYears {
    std::array<std::int16_t, referenceYearWords> years{};
};

// Fills rows 1 to descriptorCount from the built-in table; entries stay 0.
void buildCatalogue(DescriptorCatalogue& catalogue, int descriptorCount);

// Where a descriptor is recorded in a finding's index row.
struct DescriptorBit {
    int word;            // 0 to 2
    std::uint16_t mask;  // 1 to 8192
};

// The word and bit of descriptor d (1-descriptorCount), or nothing for an id
// outside the catalogue.
std::optional<DescriptorBit> descriptorBit(int d, int descriptorCount = maxDescriptors);

// True when finding f (1-totalFindings) carries descriptor d (1-37).
bool hasDescriptor(const FindingIndex& index, int f, int d, int descriptorCount = maxDescriptors);

// The year of a reference letter, or nothing for a character that has none.
std::optional<std::int16_t> referenceYear(const ReferenceYears& years, unsigned char c);

}  // namespace quendar
