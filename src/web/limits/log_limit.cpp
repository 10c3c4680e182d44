// Refusal lines, counted per reason and minute.
#include "web/limits/log_limit.h"

namespace quendar::web {

// take() decides on each refusal and write() puts the verdict into words. A reason's minute opens
// with its first refusal after the previous window ran out, not on the clock's minute.
LogLimit::Verdict LogLimit::take(const std::string& reason, Clock::time_point now) {
    auto [it, added] = reasons.try_emplace(reason);
    Reason& r = it->second;
    if (added || now - r.start >= window) {
        r.start = now;
        // `leftOut` is kept, so the next logged line can report it.
        r.lines = 0;
    }
    Verdict verdict;
    if (r.lines >= perMinute) {
        ++r.leftOut;
        ++total;
        return verdict;
    }
    ++r.lines;
    verdict.log = true;
    // With a bound of 2, the second line is marked last and the third refusal only counted.
    verdict.lastOfMinute = r.lines == perMinute;
    verdict.leftOut = r.leftOut;
    r.leftOut = 0;
    return verdict;
}

void LogLimit::write(std::FILE* log, const std::string& reason, const std::string& line, Clock::time_point now) {
    const Verdict verdict = take(reason, now);
    if (!verdict.log) return;
    if (verdict.leftOut > 0)
        std::fprintf(log, "%llu more refusals (%s) were counted, not logged\n",
                     static_cast<unsigned long long>(verdict.leftOut), reason.c_str());
    std::fprintf(log, "%s%s\n", line.c_str(),
                 verdict.lastOfMinute ? " (more of these this minute are counted, not logged)" : "");
}

}  // namespace quendar::web
