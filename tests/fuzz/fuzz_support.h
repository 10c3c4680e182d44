// Shared by the fuzz targets: a private scratch folder holding the one file
// a target feeds to the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendar::fuzzing {

// The scratch folder (made once per process).
const std::string& scratchDirectory();
// Writes `size` bytes to scratchDirectory()/name.
void writeScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace quendar::fuzzing
