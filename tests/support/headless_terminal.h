// A terminal without a screen, for the tests: keys come from a script, time from
// a fake clock, and the screen is read straight from the model.
#pragma once

#include <deque>
#include <string_view>
#include <utility>

#include "support/fake_clock.h"
#include "io/terminal.h"

namespace quendar {

// Thrown when the program waits for a key and the script has none left: the
// test then looks at the screen as it stands.
struct ScriptExhausted {};

struct HeadlessTerminal final : Terminal {
    explicit HeadlessTerminal(FakeClock& time) : clock(time) {}

    // Queues the characters of `text` as keys; "\r" is Enter.
    void type(std::string_view text);
    // Queues a line and Enter.
    void typeLine(std::string_view text);
    void press(Key key) { keys.push_back(key); }
    // An interrupt from outside (the next key read is a Ctrl-Break), and a
    // request to stop with signal `sig`.
    void pressBreak() { breakPending = true; }
    void requestStop(int sig) { stopSignal = sig; }
    // A key that arrives once the clock reaches `when`, while the program
    // waits for one; keys arrive in the order given.
    void pressAt(Clock::TimePoint when, Key key) { timedKeys.emplace_back(when, key); }

    void present(const Screen& screen) override;
    std::optional<Key> takeKey() override;
    void waitForKey(Clock::TimePoint deadline) override;
    void restore() override { restored = true; }
    bool takeBreak() override { return std::exchange(breakPending, false); }
    int stopRequest() override { return stopSignal; }

    FakeClock& clock;
    std::deque<Key> keys;
    std::deque<std::pair<Clock::TimePoint, Key>> timedKeys;
    unsigned presents = 0;
    unsigned bells = 0;       // bells sounded so far
    unsigned errorBeeps = 0;  // error beeps sounded so far
    unsigned keysTaken = 0;
    unsigned polls = 0;  // calls of takeKey
    bool restored = false;
    bool breakPending = false;
    int stopSignal = 0;
};

}  // namespace quendar
