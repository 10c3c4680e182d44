// The PC code page 437: the glyph each 8-bit screen code shows, as a Unicode
// character, and the way back for characters typed on a Unicode keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendar {

// The Unicode character shown for screen code `code`. Code 0 shows as a
// blank, codes 1-31 and 127 as the PC's pictures (smileys, arrows, house),
// 32-126 as ASCII, 128-255 as the accented letters, box drawing, Greek and
// mathematical signs of the code page.
char32_t cp437ToUnicode(std::uint8_t code);

// The screen code whose glyph is `ch`, if the code page has it. ASCII 32-126
// map to themselves; the pictures of codes 1-31 and 127 map to those codes.
std::optional<std::uint8_t> cp437FromUnicode(char32_t ch);

// Appends the UTF-8 form of `ch`.
void appendUtf8(std::string& out, char32_t ch);

// Code page 437 text as UTF-8: bytes 0-127 as they are (control codes
// included), 128-255 as the code page's characters.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace quendar
