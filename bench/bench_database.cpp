// The benchmark database: deterministic, so that runs compare.
#include "bench_database.h"

#include <cstdio>
#include <string>

namespace quendar::bench {

namespace {

// A small linear congruential generator: the same numbers on every platform.
struct Lcg {
    std::uint32_t state = 12345;
    std::uint32_t next() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    }
    bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
};

}  // namespace

// Each finding has one subject (1-5), one or two kinds of data, one age group
// and a scatter of the population descriptors, much as real findings do.
std::vector<std::vector<int>> benchDescriptors() {
    Lcg rng;
    std::vector<std::vector<int>> all;
    for (int f = 1; f <= benchFindings; ++f) {
        std::vector<int> d;
        d.push_back(1 + static_cast<int>(rng.next() % 5));
        d.push_back(rng.chance(50) ? 6 : 7);
        d.push_back(8 + static_cast<int>(rng.next() % 3));
        if (rng.chance(30)) d.push_back(11 + static_cast<int>(rng.next() % 3));
        d.push_back(14 + static_cast<int>(rng.next() % 4));
        if (rng.chance(60)) d.push_back(18);
        for (int id = 19; id <= 37; ++id)
            if (rng.chance(25)) d.push_back(id);
        all.push_back(d);
    }
    return all;
}

FindingIndex benchIndex() {
    FindingIndex index;
    const auto all = benchDescriptors();
    for (std::size_t f = 0; f < all.size(); ++f) {
        const auto row = testing::indexRow(all[f]);
        for (int w = 0; w < indexWordsPerFinding; ++w) index.words[f * indexWordsPerFinding + w] = row[w];
    }
    return index;
}

testing::FixtureDatabase benchDatabase() {
    testing::FixtureDatabase db;
    const auto all = benchDescriptors();
    for (std::size_t i = 0; i < all.size(); ++i) {
        testing::FixtureFinding f;
        char id[24];
        std::snprintf(id, sizeof id, "%04zu", i + 1);
        f.id = id;
        f.ref = static_cast<char>('A' + i % 26);
        f.page = std::to_string(1 + i % 300);
        f.descriptors = all[i];
        std::string text;
        while (text.size() < 230) text += "The proportion of students who answered correctly rose by ";
        f.text = text.substr(0, 230);
        db.findings.push_back(f);
    }
    for (int k = 0; k < referenceYearWords; ++k) db.years[k] = static_cast<std::int16_t>(1969 + k);
    return db;
}

// Required: the common descriptors first (subject areas are rare, the
// population descriptors a quarter each). Excluded: the rare ones first.
std::vector<std::int16_t> benchSelection(int slots, bool excluded) {
    static const int order[] = {18, 6, 8, 35, 30, 25, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 31, 32, 33, 34};
    std::vector<std::int16_t> ids;
    for (int i = 0; i < slots; ++i) ids.push_back(static_cast<std::int16_t>(excluded ? -order[19 - i] : order[i]));
    return ids;
}

}  // namespace quendar::bench
