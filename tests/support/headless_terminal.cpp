// The scripted terminal of the tests.
#include "support/headless_terminal.h"

#include "io/fatal.h"

namespace quendar {

// Going through uint8_t keeps characters above 127 as codes 128 to 255 instead of negative values.
void HeadlessTerminal::type(std::string_view text) {
    for (char c : text) keys.push_back(charKey(static_cast<std::uint8_t>(c)));
}

void HeadlessTerminal::typeLine(std::string_view text) {
    type(text);
    keys.push_back(charKey(13));
}

void HeadlessTerminal::present(const Screen& screen) {
    ++presents;
    // The screen's counts are running totals, so they are copied, not added up.
    bells = screen.bellCount;
    errorBeeps = screen.errorBeepCount;
}

std::optional<Key> HeadlessTerminal::takeKey() {
    ++polls;
    if (keys.empty()) return std::nullopt;
    Key k = keys.front();
    keys.pop_front();
    ++keysTaken;
    return k;
}

// The order matters: a stop request comes before anything else, and a pending break or queued key
// returns without moving the clock.
void HeadlessTerminal::waitForKey(Clock::TimePoint deadline) {
    if (stopSignal != 0) throw TerminateRequested{stopSignal};
    if (breakPending || !keys.empty()) return;
    // A key due exactly at the deadline still arrives. Only the front entry is looked at, and one
    // key is delivered per wait.
    if (!timedKeys.empty() && timedKeys.front().first <= deadline) {
        clock.sleepUntil(timedKeys.front().first);
        keys.push_back(timedKeys.front().second);
        timedKeys.pop_front();
        return;
    }
    // A wait without a deadline could never end here; sleeping instead would push the clock to its
    // last moment.
    if (deadline == Clock::TimePoint::max()) throw ScriptExhausted{};
    clock.sleepUntil(deadline);
}

}  // namespace quendar
