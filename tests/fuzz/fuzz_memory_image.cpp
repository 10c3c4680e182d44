// Fuzz target: the memory-image loader on arbitrary file contents.
#include <array>
#include <cstdint>

#include "fuzz_support.h"
#include "io/fatal.h"
#include "io/files.h"
#include "database/database.h"
#include "database/index_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendar;
    fuzzing::writeScratchFile("IMAGE.BIN", data, size);
    FileTable files(fuzzing::scratchDirectory());
    // A guard word on each side shows any write beyond the target.
    std::array<std::int16_t, summaryWords + 2> target{};
    target.front() = target.back() = 0x5A5A;
    try {
        loadMemoryImage(files, "IMAGE.BIN", target.data() + 1, summaryWords);
    } catch (const FatalError&) {
    }
    if (target.front() != 0x5A5A || target.back() != 0x5A5A) __builtin_trap();
    return 0;
}
