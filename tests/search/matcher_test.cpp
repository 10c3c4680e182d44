// The search test over the finding index, checked against a slot-by-slot
// scan written out the long way.
#include "search/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quendar {
namespace {

constexpr int capacity = 300;

// The search the slow way: every finding, every slot from the last down,
// stopping at the first slot that fails. An id outside 1..37 (which the
// selection never holds) is taken as a descriptor that no finding carries.
struct Reference {
    int count = 0;
    std::vector<int> numbers;  // all matches, in order
};

Reference referenceSearch(const FindingIndex& index, int total, const std::vector<std::int16_t>& selection) {
    Reference ref;
    for (int f = 1; f <= total; ++f) {
        bool matches = true;
        for (int j = static_cast<int>(selection.size()); j >= 1 && matches; --j) {
            const int d = selection[j - 1];
            const int a = d < 0 ? -d : d;
            const int p = 37 - a;
            const int r = a >= 1 && a <= 37 ? index.words[3 * (f - 1) + p / 14] & (1 << (p % 14)) : 0;
            if ((d > 0 && r == 0) || (d < 0 && r != 0)) matches = false;
        }
        if (matches) {
            ++ref.count;
            ref.numbers.push_back(f);
        }
    }
    return ref;
}

// Random rows, the unused high bits included, so that they are seen to
// change nothing.
FindingIndex randomIndex(std::mt19937& rng) {
    FindingIndex index;
    std::uniform_int_distribution<int> word(0, 0xFFFF);
    for (auto& w : index.words) w = static_cast<std::int16_t>(word(rng));
    return index;
}

struct Outcome {
    int count;
    std::vector<std::int16_t> results;  // slots 0..capacity+1
};

Outcome run(const FindingIndex& index, int total, const std::vector<std::int16_t>& selection,
            int resultCapacity = capacity) {
    Outcome out{0, std::vector<std::int16_t>(capacity + 2, -7)};
    out.count = matchFindings(index, total, selection, out.results.data(), resultCapacity);
    return out;
}

void expectSameAsReference(const FindingIndex& index, int total, const std::vector<std::int16_t>& selection) {
    const Reference ref = referenceSearch(index, total, selection);
    const Outcome out = run(index, total, selection);
    ASSERT_EQ(out.count, ref.count);
    const int stored = std::min(ref.count, capacity);
    for (int k = 1; k <= stored; ++k) ASSERT_EQ(out.results[k], ref.numbers[k - 1]) << "slot " << k;
    // Nothing is written outside slots 1..min(count, 300).
    EXPECT_EQ(out.results[0], -7);
    for (int k = stored + 1; k <= capacity + 1; ++k) ASSERT_EQ(out.results[k], -7) << "slot " << k;
}

TEST(MatchFindings, AgreesWithTheSlowScanOnRandomSelections) {
    std::mt19937 rng(20240611);
    const FindingIndex index = randomIndex(rng);
    std::uniform_int_distribution<int> id(1, maxDescriptors);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> smallSize(1, 4);
    std::uniform_int_distribution<int> anySize(1, 20);
    int above300 = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int size = trial % 4 == 0 ? anySize(rng) : smallSize(rng);
        // Mostly excluded ids, so that many selections still match something.
        const bool mostlyExcluded = coin(rng) == 1;
        std::vector<std::int16_t> selection;
        for (int k = 0; k < size; ++k) {
            const bool exclude = mostlyExcluded ? (coin(rng) || coin(rng)) : coin(rng);
            selection.push_back(static_cast<std::int16_t>(exclude ? -id(rng) : id(rng)));
        }
        SCOPED_TRACE(::testing::PrintToString(selection));
        expectSameAsReference(index, maxFindings, selection);
        if (referenceSearch(index, maxFindings, selection).count > capacity) ++above300;
    }
    EXPECT_GT(above300, 0);  // the 300-slot cut was met
}

TEST(MatchFindings, AgreesOnSelectionsTheEditorNeverBuilds) {
    // Both d and -d, repeated ids and ids outside the catalogue: the folded
    // test still answers as the slot-by-slot scan does.
    std::mt19937 rng(99);
    const FindingIndex index = randomIndex(rng);
    const std::vector<std::vector<std::int16_t>> selections = {
        {2, -2},
        {-2, 2},
        {5, 5},
        {-5, -5},
        {5, 5, -5},
        {-5, 5, 5},
        {2, 2, -35, -35},
        {-37, -37},
        {37, -37, 37},
        {0},
        {0, -0, 2},
        {-1, 0},
        {38},
        {-38},
        {-38, -1},
        {38, -1},
        {100},
        {-100, 3},
        {-32768},
        {-32768, -24},
        {32767, -2},
        {1, 24, 10},
        {-1, -9, -10, -23, -24, -37},
    };
    for (const auto& selection : selections) {
        SCOPED_TRACE(::testing::PrintToString(selection));
        expectSameAsReference(index, maxFindings, selection);
    }
    // And at random over ids from -45 to 45, zero and repeats included.
    std::uniform_int_distribution<int> id(-45, 45);
    std::uniform_int_distribution<int> size(1, 6);
    for (int trial = 0; trial < 1000; ++trial) {
        std::vector<std::int16_t> selection(static_cast<std::size_t>(size(rng)));
        for (auto& slot : selection) slot = static_cast<std::int16_t>(id(rng));
        SCOPED_TRACE(::testing::PrintToString(selection));
        expectSameAsReference(index, maxFindings, selection);
    }
}

TEST(MatchFindings, AgreesOnSmallerDatabases) {
    std::mt19937 rng(7);
    const FindingIndex index = randomIndex(rng);
    for (int total : {0, 1, 2, 299, 300, 301, 555}) {
        SCOPED_TRACE(total);
        expectSameAsReference(index, total, {-37});
        expectSameAsReference(index, total, {2, -35});
        expectSameAsReference(index, total, {-1, -24, -9});
    }
}

TEST(MatchFindings, RequiredAndExcludedTogetherMatchNothing) {
    FindingIndex index;
    for (int f = 1; f <= maxFindings; ++f) index.words[3 * (f - 1) + 2] = f % 2 ? 128 : 0;  // descriptor 2
    EXPECT_EQ(run(index, maxFindings, {2}).count, 410);
    EXPECT_EQ(run(index, maxFindings, {2, -2}).count, 0);
    EXPECT_EQ(run(index, maxFindings, {-2, 5, 2}).count, 0);
}

TEST(MatchFindings, OnlyExcludedMatchesEveryFindingWithoutThem) {
    FindingIndex index;
    // Descriptor 37 (word 0, value 1) on every third finding.
    for (int f = 1; f <= maxFindings; ++f) index.words[3 * (f - 1)] = f % 3 == 0 ? 1 : 6;
    const Outcome out = run(index, maxFindings, {-37});
    EXPECT_EQ(out.count, maxFindings - maxFindings / 3);
    EXPECT_EQ(out.results[1], 1);
    EXPECT_EQ(out.results[2], 2);
    EXPECT_EQ(out.results[3], 4);
    EXPECT_EQ(out.results[300], 449);  // the 300th finding not divisible by 3
    EXPECT_EQ(out.results[301], -7);
}

TEST(MatchFindings, FullCountBeyondCapacity) {
    FindingIndex index;
    for (int f = 1; f <= 450; ++f) index.words[3 * (f - 1) + 1] = 1;  // descriptor 23
    const Outcome out = run(index, maxFindings, {23});
    EXPECT_EQ(out.count, 450);
    for (int k = 1; k <= 300; ++k) ASSERT_EQ(out.results[k], k);
    EXPECT_EQ(out.results[301], -7);

    const Outcome few = run(index, maxFindings, {23}, 5);
    EXPECT_EQ(few.count, 450);
    EXPECT_EQ(few.results[5], 5);
    EXPECT_EQ(few.results[6], -7);
}

TEST(MatchFindings, EmptyDatabaseAndEmptySelection) {
    FindingIndex index;
    index.words.fill(0x3FFF);
    EXPECT_EQ(run(index, 0, {1}).count, 0);
    EXPECT_EQ(run(index, 0, {-1}).count, 0);
    // An empty selection is never evaluated by Search Mode; it would match all.
    EXPECT_EQ(run(index, 12, {}).count, 12);
}

TEST(MatchFindings, NeverReadsPastTheIndex) {
    FindingIndex index;
    index.words.fill(0);
    EXPECT_EQ(run(index, maxFindings + 100, {-1}).count, maxFindings);
    EXPECT_EQ(run(index, -3, {-1}).count, 0);
}

}  // namespace
}  // namespace quendar
