// ProgramState, the one record of settings and run state that lives for the
// whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quendar {

enum class PrintMode { None, Copy, Continuous };

constexpr int selectionSlots = 20;
constexpr int resultSlots = 300;

struct ProgramState {
    // Settings, given their values by start-up and never changed afterwards.
    float versionNumber = 0;
    std::int16_t descriptorCount = 0;
    std::string organisationName;
    std::int16_t lineWidth = 0;
    std::string titleText;
    std::array<std::string, 3> menuContactLines{};
    std::array<std::string, 4> welcomeContactLines{};

    // Run state. Slots are numbered from 1; element 0 is never used.
    std::array<std::int16_t, selectionSlots + 1> selection{};
    std::int16_t selectionCount = 0;
    std::array<std::int16_t, resultSlots + 1> resultList{};
    std::int16_t resultCount = 0;
    std::int16_t totalFindings = 0;
    std::string menuAnswer;
    PrintMode printMode = PrintMode::None;
};

// No selection and no result: how start-up, the Search Menu's "S" and Search
// Mode's new search leave them.
inline void clearSearch(ProgramState& s) {
    s.selectionCount = 0;
    s.resultCount = 0;
}

}  // namespace quendar
