// The bound on refusal lines in the log: at most so many a minute for each
// reason, so that a flood of refusals cannot flood the log. The line at the
// bound says that further refusals of its reason are only counted; the
// first line of a later minute says how many were left out. Time is passed
// in, so the rule is tested without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace quendar::web {

class LogLimit {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds window{60};

    // What to do with one refusal.
    struct Verdict {
        bool log = false;           // write its line
        bool lastOfMinute = false;  // its line is the last of this minute for its reason
        std::uint64_t leftOut = 0;  // refusals of its reason not logged before it
    };

    explicit LogLimit(std::size_t linesPerMinute) : perMinute(linesPerMinute) {}

    Verdict take(const std::string& reason, Clock::time_point now);

    // Writes `line`, a refusal for `reason`, to `log` as take() decides,
    // with the words on what was or will be left out.
    void write(std::FILE* log, const std::string& reason, const std::string& line, Clock::time_point now);

    // Refusals of every reason that were counted but not logged.
    std::uint64_t notLogged() const { return total; }

private:
    struct Reason {
        Clock::time_point start;    // of the minute the lines are counted in
        std::size_t lines = 0;      // logged in it
        std::uint64_t leftOut = 0;  // not logged since the bound was met
    };
    std::size_t perMinute;
    std::map<std::string, Reason> reasons;
    std::uint64_t total = 0;
};

}  // namespace quendar::web
