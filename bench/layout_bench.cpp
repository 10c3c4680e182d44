// Wrapping one finding record for the listing (the text into its line slots,
// and the whole layout with the citation line).
#include <benchmark/benchmark.h>

#if __has_include("listing/finding_layout.h")
#include <string>

#include "listing/finding_layout.h"

namespace quendar::bench {

namespace {

FindingRecord sampleRecord(bool full) {
    FindingRecord r;
    r.findingId = "0417";
    r.referenceLetter = 'K';
    r.pageCitation = "123  ";
    std::string text;
    const char* words = full ? "Seventeen-year-olds in rural areas scored above the nation in writing tasks "
                             : "Nine-year-olds improved in reading. ";
    while (text.size() < (full ? 246u : 120u)) text += words;
    text.resize(full ? 246 : 120);
    text.resize(246, ' ');
    r.findingText = text;
    return r;
}

// Argument: 1 for a text that fills all 246 positions, 0 for a short one.
void BM_WrapFindingText(benchmark::State& state) {
    const FindingRecord r = sampleRecord(state.range(0) != 0);
    int lines = 0;
    for (auto _ : state) {
        FindingLayout layout = wrapFindingText(r.findingText, 70);
        lines = layout.textLines;
        benchmark::DoNotOptimize(layout.wrapLines.data());
    }
    state.counters["text_lines"] = lines;
}
BENCHMARK(BM_WrapFindingText)->Arg(0)->Arg(1)->ArgName("full");

void BM_LayoutFinding(benchmark::State& state) {
    const FindingRecord r = sampleRecord(state.range(0) != 0);
    for (auto _ : state) {
        FindingLayout layout = layoutFinding(r, 70, std::int16_t{1979});
        benchmark::DoNotOptimize(layout.wrapLines.data());
    }
}
BENCHMARK(BM_LayoutFinding)->Arg(0)->Arg(1)->ArgName("full");

}  // namespace

}  // namespace quendar::bench
#endif
