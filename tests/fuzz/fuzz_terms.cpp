// Fuzz target: the descriptor term parser and the number rule.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "search/catalogue.h"
#include "search/terms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendar;
    // The catalogue is filled once, on the first input, and shared by later ones.
    static const DescriptorCatalogue catalogue = [] {
        DescriptorCatalogue c;
        buildCatalogue(c, maxDescriptors);
        return c;
    }();
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    (void)readNumber(line);
    const auto ids = parseDescriptorTerms(catalogue, maxDescriptors, line);
    // Each broken rule traps, so the fuzzer records that input as a crash.
    if (ids.size() > static_cast<std::size_t>(maxTerms)) __builtin_trap();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A number may be negative, so its magnitude is checked.
        if (ids[i] == 0 || std::abs(ids[i]) > maxDescriptors) __builtin_trap();
        // Signs count here: 5 and -5 are different entries.
        for (std::size_t j = 0; j < i; ++j)
            if (ids[j] == ids[i]) __builtin_trap();
    }
    return 0;
}
