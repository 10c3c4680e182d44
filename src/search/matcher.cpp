#include "search/matcher.h"

#include <algorithm>
#include <cstdlib>

#include "database/index_row.h"

namespace quendar {

namespace {

// The selection folded into one test per index word: the bits that must be
// set (`want`) among the bits looked at (`care`).
struct WordTest {
    std::uint16_t want[indexWordsPerFinding] = {};
    std::uint16_t care[indexWordsPerFinding] = {};
    // Some descriptor is both required and excluded, or a required id names
    // no descriptor: nothing can match.
    bool impossible = false;
};

// The per-word test that a selection amounts to.
WordTest foldSelection(std::span<const std::int16_t> selection, int descriptorCount) {
    WordTest test;
    std::uint16_t excluded[indexWordsPerFinding] = {};
    for (const std::int16_t id : selection) {
        // An id outside the catalogue names no bit: such a descriptor is
        // carried by no finding, so requiring it matches nothing and
        // excluding it excludes nothing. Id 0 is neither and always passes.
        if (id == 0) continue;
        const std::optional<DescriptorBit> bit = descriptorBit(std::abs(static_cast<int>(id)), descriptorCount);
        if (!bit) {
            if (id > 0) test.impossible = true;
            continue;
        }
        if (id > 0) test.want[bit->word] |= bit->mask;
        else excluded[bit->word] |= bit->mask;
    }
    for (int w = 0; w < indexWordsPerFinding; ++w) {
        if (test.want[w] & excluded[w]) test.impossible = true;
        test.care[w] = static_cast<std::uint16_t>(test.want[w] | excluded[w]);
    }
    return test;
}

}  // namespace

int matchFindings(const FindingIndex& index, int totalFindings, std::span<const std::int16_t> selection,
                  std::int16_t* results, int resultCapacity, int descriptorCount) {
    // The test is a conjunction over the slots, so it can be folded into a
    // required and a looked-at mask per index word: each finding then takes
    // a fixed three-word test, however long the selection.
    const WordTest test = foldSelection(selection, descriptorCount);
    const int findings = std::clamp(totalFindings, 0, maxFindings);
    const int capacity = std::max(resultCapacity, 0);
    if (test.impossible) return 0;

    const std::uint16_t want0 = test.want[0], want1 = test.want[1], want2 = test.want[2];
    const std::uint16_t care0 = test.care[0], care1 = test.care[1], care2 = test.care[2];
    const std::int16_t* row = index.words.data();
    int count = 0;
    for (int f = 1; f <= findings; ++f, row += indexWordsPerFinding) {
        const unsigned misses = ((static_cast<std::uint16_t>(row[0]) ^ want0) & care0) |
                                ((static_cast<std::uint16_t>(row[1]) ^ want1) & care1) |
                                ((static_cast<std::uint16_t>(row[2]) ^ want2) & care2);
        if (misses != 0) continue;
        ++count;
        if (count <= capacity) results[count] = static_cast<std::int16_t>(f);
    }
    return count;
}

}  // namespace quendar
