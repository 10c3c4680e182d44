#include "search/selection.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "io/line_entry.h"
#include "program/pause.h"
#include "search/terms.h"

namespace quendar {

namespace {

// Delay units the refusal to drop from an empty selection stays on the screen.
constexpr int dropRefusalPause = 5;

// The ids named by one typed line; the typing starts on the row below the question.
std::vector<std::int16_t> readTerms(Program& p) {
    const std::string line = readLine(p.console);
    return parseDescriptorTerms(p.catalogue, p.state.descriptorCount, line);
}

// True when slots 1..count of the selection hold `id` (as a signed value).
bool heldIn(const ProgramState& s, int count, std::int16_t id) {
    const auto first = s.selection.begin() + 1;
    return std::find(first, first + count, id) != first + count;
}

}  // namespace

// Asks for terms and either starts the selection with them or adds them to it.
void includeDescriptors(Program& p) {
    ProgramState& s = p.state;
    writeText(p.console, "What variables do you want to ");
    writeText(p.console, s.selectionCount == 0 ? "include? " : "add? ");
    writeText(p.console, "(Commas between variables.)");
    endLine(p.console);

    const std::vector<std::int16_t> ids = readTerms(p);
    if (ids.empty()) return;

    if (s.selectionCount == 0) {
        // The parser never gives more than 20 ids; the bound keeps the slots safe regardless.
        const int count = std::min<int>(static_cast<int>(ids.size()), selectionSlots);
        for (int slot = 1; slot <= count; ++slot) s.selection[slot] = ids[slot - 1];
        s.selectionCount = static_cast<std::int16_t>(count);
        return;
    }

    // Only the ids held before this addition count as already there; the
    // parser has already removed repeats within the typed line.
    const int heldBefore = s.selectionCount;
    int count = s.selectionCount;
    for (const std::int16_t id : ids) {
        if (count == selectionSlots) break;  // the surplus is discarded
        if (heldIn(s, heldBefore, id)) continue;
        s.selection[++count] = id;
    }
    s.selectionCount = static_cast<std::int16_t>(count);
}

// Asks for terms and takes the ids they name out of the selection.
void dropDescriptors(Program& p) {
    ProgramState& s = p.state;
    if (s.selectionCount == 0) {
        writeText(p.console, "You can't drop variables yet");
        endLine(p.console);
        bellLine(p.console);
        waitDelayUnits(p, dropRefusalPause);
        return;
    }
    writeText(p.console, "What variables do you wish to drop? (Commas between variables.)");
    endLine(p.console);

    const std::vector<std::int16_t> ids = readTerms(p);
    if (ids.empty()) return;

    for (const std::int16_t id : ids) {
        int count = s.selectionCount;
        const auto first = s.selection.begin() + 1;
        const auto found = std::find(first, first + count, id);
        if (found == first + count) continue;  // not selected: ignored without a message
        std::move(found + 1, first + count, found);
        s.selection[count] = 0;
        s.selectionCount = static_cast<std::int16_t>(--count);
    }
    if (s.selectionCount == 0) s.resultCount = 0;
}

}  // namespace quendar
