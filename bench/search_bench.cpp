// The search over a full 820-finding index, beside its limit: one plain pass
// that reads the 4,920 bytes of the index once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench_database.h"
#include "support/headless_terminal.h"
#include "support/memory_printer_sink.h"
#include "search/matcher.h"
#include "program/program.h"
#include "search/search_mode.h"

namespace quendar::bench {

namespace {

// The limit: every word of the index read once and summed.
void BM_IndexPlainScan(benchmark::State& state) {
    const FindingIndex index = benchIndex();
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.words.data());
        unsigned sum = 0;
        for (int i = 0; i < benchFindings * indexWordsPerFinding; ++i)
            sum += static_cast<std::uint16_t>(index.words[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * benchFindings * indexWordsPerFinding * 2);
}
BENCHMARK(BM_IndexPlainScan);

// Arguments: the number of slots, and 1 when they are all excluded.
void selectionArgs(benchmark::internal::Benchmark* b) {
    for (int excluded : {0, 1})
        for (int slots : {1, 3, 10, 20}) b->Args({slots, excluded});
    b->ArgNames({"slots", "excluded"});
}

// The scan itself, without the screen.
void BM_MatchFindings(benchmark::State& state) {
    const FindingIndex index = benchIndex();
    const auto selection = benchSelection(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::array<std::int16_t, resultSlots + 1> results{};
    int matched = 0;
    for (auto _ : state) {
        matched = matchFindings(index, benchFindings, selection, results.data(), resultSlots);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["matched"] = matched;
}
BENCHMARK(BM_MatchFindings)->Apply(selectionArgs);

// What Search Mode runs: the "Searching ..." line on the screen model, the
// scan and the result fields.
void BM_EvaluateSearch(benchmark::State& state) {
    FakeClock clock;
    HeadlessTerminal terminal(clock);
    MemoryPrinterSink printer;
    auto program = std::make_unique<Program>(terminal, clock, printer, ".");
    Program& p = *program;
    p.state.descriptorCount = maxDescriptors;
    p.state.totalFindings = benchFindings;
    p.database.index = benchIndex();
    const auto selection = benchSelection(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (std::size_t i = 0; i < selection.size(); ++i) p.state.selection[i + 1] = selection[i];
    p.state.selectionCount = static_cast<std::int16_t>(selection.size());
    for (auto _ : state) {
        evaluateSearch(p);
        benchmark::DoNotOptimize(p.state.resultList.data());
    }
    state.counters["matched"] = p.state.resultCount;
}
BENCHMARK(BM_EvaluateSearch)->Apply(selectionArgs);

}  // namespace

}  // namespace quendar::bench
