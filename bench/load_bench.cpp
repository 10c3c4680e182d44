// Loading the three index files of an 820-finding database, as start-up does.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_database.h"
#include "support/headless_terminal.h"
#include "support/memory_printer_sink.h"
#include "program/load_index_files.h"
#include "program/program.h"

namespace quendar::bench {

namespace {

// The files are written and the Program built once, before the timed loop, so that each pass times
// the loading alone.
void BM_LoadIndexFiles(benchmark::State& state) {
    testing::TempDir dir;
    benchDatabase().writeTo(dir.path);
    FakeClock clock;
    HeadlessTerminal terminal(clock);
    MemoryPrinterSink printer;
    auto program = std::make_unique<Program>(terminal, clock, printer, dir.path.string());
    program->state.descriptorCount = maxDescriptors;
    for (auto _ : state) {
        // Each pass loads into the same Program, so later passes write over the words of the one
        // before.
        loadIndexFiles(*program);
        benchmark::DoNotOptimize(program->database.index.words.data());
    }
    // Not set by hand here, so it shows the count the last load left.
    state.counters["findings"] = program->state.totalFindings;
}
BENCHMARK(BM_LoadIndexFiles);

}  // namespace

}  // namespace quendar::bench
