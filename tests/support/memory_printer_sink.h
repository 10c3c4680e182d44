// A printer sink for the tests that keeps every printed byte in memory and
// notes where each copy ended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/printer/printer.h"

namespace quendar {

struct MemoryPrinterSink final : PrinterSink {
    std::string bytes;
    // bytes.size() at each end of a copy.
    std::vector<std::size_t> copyEnds;
    void write(std::string_view b, Here) override { bytes.append(b); }
    void endCopy(Here) override { copyEnds.push_back(bytes.size()); }
};

}  // namespace quendar
