// The memory-image index files and their loader.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/files.h"
#include "io/output_stream.h"

namespace quendar {

struct Program;

// Loads the data part of a memory-image file into `target` (capacity words);
// ends the program with "File not found", "Bad file mode" or "Input past end".
void loadMemoryImage(const FileTable& files, std::string_view fileName, std::int16_t* target, int capacity,
                     Here where = Here::current());

// JSUM.BIN (entries and totalFindings), JINT.BIN, REFYR.BIN, in that order.
void loadIndexFiles(Program& p);

}  // namespace quendar
