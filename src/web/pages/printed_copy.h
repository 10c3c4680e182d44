// The printed copy of a search, made on the server exactly as the program
// prints the listing of that search with a copy asked for: the first 300
// findings, pages of 66 lines, CR LF line ends.
#pragma once

#include <string>

#include "io/printer/printer.h"
#include "results/search_result.h"
#include "web/pages/loaded_database.h"

namespace quendar::web {

// A printer that gathers what it is sent into a string: the copy is made
// whole in memory and then sent as one download.
struct GatheringPrinterSink final : PrinterSink {
    std::string bytes;
    void write(std::string_view b, Here) override { bytes.append(b); }
};

// The copy's bytes in code page 437, as the printer receives them; empty
// when nothing matched (the program then prints nothing).
std::string printedCopy(const LoadedDatabase& db, const SearchResult& result);

// "quendar-MATH_-AGE_9-2027-01-04": the search and the day, for a file name.
std::string copyFileStem(const DescriptorCatalogue& catalogue, const SearchResult& result, std::string_view day);

}  // namespace quendar::web
