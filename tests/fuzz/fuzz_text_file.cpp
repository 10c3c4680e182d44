// Fuzz target: the text-file line reader and its end test.
#include <cstdint>

#include "fuzz_support.h"
#include "io/fatal.h"
#include "io/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendar;
    fuzzing::writeScratchFile("PAGE.OVL", data, size);
    FileTable files(fuzzing::scratchDirectory());
    try {
        openTextFile(files, 3, "PAGE.OVL");
        // Every line read must be within 255 characters and free of zero bytes;
        // the loop must end (each read consumes at least one byte or ends the file).
        for (std::size_t lines = 0; lines <= size + 1; ++lines) {
            if (atEndOfFile(files, 3)) break;
            const std::string line = readTextLine(files, 3);
            if (line.size() > 255 || line.find('\0') != std::string::npos) __builtin_trap();
            if (lines == size + 1) __builtin_trap();  // more lines than bytes: no progress
        }
        closeFile(files, 3);
    } catch (const FatalError&) {
    }
    return 0;
}
