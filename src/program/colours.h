// The program's colours: all text in colour 6 on 0, and colour 22 (colour 6
// blinking) for the line that stands while a search runs.
#pragma once

namespace quendar {

constexpr int textForeground = 6;
constexpr int textBackground = 0;
constexpr int blinkingTextForeground = 22;

}  // namespace quendar
