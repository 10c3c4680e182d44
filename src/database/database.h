// The database as it is held in memory: the descriptor catalogue, the
// finding index and the reference years.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quendar {

constexpr int maxDescriptors = 37;
constexpr int maxFindings = 820;
constexpr int indexWordsPerFinding = 3;
constexpr int summaryWords = 38;                                // JSUM.BIN target
constexpr int indexWords = maxFindings * indexWordsPerFinding;  // JINT.BIN target, 2,460
constexpr int referenceYearWords = 30;                          // REFYR.BIN target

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

// What the three index files hold once loaded: JSUM.BIN (word 0 the finding
// count, words 1 to 37 the entry counts), JINT.BIN and REFYR.BIN.
struct IndexFiles {
    std::array<std::int16_t, summaryWords> summary{};
    FindingIndex index;
    ReferenceYears referenceYears;
    std::int16_t totalFindings = 0;  // summary word 0, set once it is known to be 0 to 820
};

// The year of a reference letter, or nothing for a character that has none.
std::optional<std::int16_t> referenceYear(const ReferenceYears& years, unsigned char c);

}  // namespace quendar
