// Fuzz target: record reads of a record file, with record numbers and field
// widths taken from the input's first bytes.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "io/fatal.h"
#include "io/files.h"

// Feeds the record reader hostile parameters as well as hostile contents: the bytes left after the
// header and widths become the file. A FatalError is an accepted outcome; a field of the wrong
// length traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendar;
    if (size < 4) return 0;
    const int recordLength = data[0];  // 0 means 128
    const int fieldCount = data[1] % 6;
    // Low byte first, then signed: FF FF gives record -1.
    const std::int16_t recordNumber = static_cast<std::int16_t>(data[2] | (data[3] << 8));
    std::vector<int> widths;
    std::size_t pos = 4;
    // Widths are signed too, and short input gives fewer of them.
    for (int i = 0; i < fieldCount && pos < size; ++i) widths.push_back(static_cast<std::int8_t>(data[pos++]));
    fuzzing::writeScratchFile("RECORDS.DAT", data + pos, size - pos);
    FileTable files(fuzzing::scratchDirectory());
    try {
        openRecordFile(files, 2, "RECORDS.DAT", recordLength);
        defineFields(files, 2, widths);
        readRecord(files, 2, recordNumber);
        // A negative width converts to a huge size here and traps, unless an earlier call threw.
        for (std::size_t f = 1; f <= widths.size(); ++f) {
            if (fieldText(files, 2, static_cast<int>(f)).size() != static_cast<std::size_t>(widths[f - 1]))
                __builtin_trap();
        }
        closeFile(files, 2);
    } catch (const FatalError&) {
    }
    return 0;
}
