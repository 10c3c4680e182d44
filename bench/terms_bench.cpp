// Term parsing on the lines users type and on the costliest lines there are.
#include <benchmark/benchmark.h>

#include <string>

#include "search/catalogue.h"
#include "search/terms.h"

namespace quendar::bench {

namespace {

struct NamedLine {
    const char* name;
    std::string line;
};

// Twenty copies of one term, comma-separated.
std::string twenty(const std::string& term) {
    std::string line;
    for (int i = 0; i < 20; ++i) line += (i ? "," : "") + term;
    return line;
}

// Twenty different terms: the last rows' abbreviations, found only after
// most of the catalogue has been compared.
std::string twentyLateNames() {
    static const char* terms[] = {"ol",  "f",   "m",   "hq",  "lq",  "or",  "b",   "w",  ">hs", "hs",
                                  "<hs", "rur", "urb", "adv", "dis", "wes", "cen", "ne", "se",  "oa"};
    std::string line;
    for (int i = 0; i < 20; ++i) line += std::string(i ? ", -" : "-") + terms[i];
    return line;
}

const NamedLine lines[] = {
    {"typical_one_name", "math"},
    {"typical_two_terms", "math, -age 9"},
    {"typical_four_terms", "reading, science, -male, 7"},
    {"worst_20_unknown_names", twenty("NO SUCH DESCRIPTOR AT ALL")},
    {"worst_20_late_names", twentyLateNames()},
    {"worst_20_long_numbers", twenty("123456789012345678901234567890.123456789E30")},
    {"worst_20_numbers_then_names", twenty("99999999999999999999999999 OTHER LANGUAGE")},
    {"worst_long_line_past_20_terms", twenty("1") + "," + std::string(200, ',') + std::string(200, 'x')},
};

void BM_ParseDescriptorTerms(benchmark::State& state) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    const NamedLine& l = lines[state.range(0)];
    state.SetLabel(l.name);
    std::size_t ids = 0;
    for (auto _ : state) {
        auto parsed = parseDescriptorTerms(catalogue, maxDescriptors, l.line);
        ids = parsed.size();
        benchmark::DoNotOptimize(parsed.data());
    }
    state.counters["ids"] = static_cast<double>(ids);
    state.counters["chars"] = static_cast<double>(l.line.size());
}
BENCHMARK(BM_ParseDescriptorTerms)->DenseRange(0, static_cast<int>(std::size(lines)) - 1);

}  // namespace

}  // namespace quendar::bench
