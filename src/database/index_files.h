// The memory-image index files and their loader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "io/files.h"
#include "io/item_rules.h"
#include "database/database.h"

namespace quendar {

// The index files in the order they are loaded.
constexpr std::array<std::string_view, 3> indexFileNames = {"JSUM.BIN", "JINT.BIN", "REFYR.BIN"};

// True for a finding count the index has rows for: 0 to 820.
bool isFindingCount(int count);

// Loads the data part of a memory-image file into `target` (capacity words);
// ends the program with "File not found", "Bad file mode" or "Input past end".
void loadMemoryImage(const FileTable& files, std::string_view fileName, std::int16_t* target, int capacity,
                     Here where = Here::current());

// Called with a file's name as soon as it has loaded.
using IndexFileLoaded = std::function<void(std::string_view fileName)>;

// Loads JSUM.BIN, JINT.BIN and REFYR.BIN, in that order, into `into`. A file
// that cannot be loaded, or a finding count outside 0 to 820, ends the program
// there ("Bad file mode" for the count); `into` then keeps what came before.
void loadIndexFiles(const FileTable& files, IndexFiles& into, const IndexFileLoaded& loaded = {});

}  // namespace quendar
