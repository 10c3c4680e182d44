// How printed characters reach the destination: as the printer's code page
// 437 takes them, one byte each, or as UTF-8 for a destination that reads
// Unicode text (a file shown in a browser, a spooler set up for UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendar {

enum class PrinterEncoding { Cp437, Utf8 };

// The encoding a setting names: "cp437" or "utf-8" (also "utf8"), in any
// case; nothing for any other text.
std::optional<PrinterEncoding> readPrinterEncoding(std::string_view text);

// The bytes that print `codes` in `encoding`. In UTF-8 the codes 128-255
// become the characters code page 437 shows for them; the control codes
// (line ends, the bell) and ASCII stay as they are.
std::string encodePrinted(std::string_view codes, PrinterEncoding encoding);

}  // namespace quendar
