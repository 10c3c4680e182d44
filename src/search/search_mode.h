// Search Mode: the screen on which a search is built, evaluated and listed:
// the descriptor grid, the result of the current selection, the selection
// with its entry counts, and the six answers that change, list or leave it.
// Search Mode knows nothing of the listings: the findings listing its "L"
// opens is handed to it by its caller (start's Search Menu) as a callback.
#pragma once

#include <functional>

#include "program/program.h"

namespace quendar {

// Whether a drawing of the screen evaluates the search first. After a
// listing, the references or a wrong answer the selection is as it was, and
// the result held is shown as it stands.
enum class Evaluation { Due, Skipped };

// Lists the findings of the last search (Search Mode's "L").
using FindingsListing = std::function<void(Program&)>;

// Search Mode until the answer "Q"; its first drawing evaluates the search.
// "L" calls `listFindings`, after which the screen is drawn again with the
// result as it stands.
void searchMode(Program& p, const FindingsListing& listFindings);
// Draws the whole screen, evaluating the search first when `evaluation` is
// Due and the selection is not empty, and reads the answer into menuAnswer.
void drawSearchModeScreen(Program& p, Evaluation evaluation);
// Counts the findings the selection matches and keeps the first 300 of them.
void evaluateSearch(Program& p);

}  // namespace quendar
