// What the findings listing would do wrong with a finding text, judged with
// the listing's own wrapping: texts it would cut or hide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listing/finding_layout.h"

namespace quendar::db {

constexpr int listingLineWidth = 70;             // the program's lineWidth
constexpr int listingTextSlots = wrapSlots - 1;  // one slot is kept for the citation

// One message for each way the listing cuts or hides the text (blank-filled
// to 246 characters first); empty when it shows the whole text.
std::vector<std::string> wrapProblems(std::string_view text, int lineWidth = listingLineWidth);

}  // namespace quendar::db
