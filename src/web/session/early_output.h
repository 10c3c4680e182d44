// What a program wrote to its terminal in its first second, kept so that a
// program that ends that soon (it could not start: a database missing, say)
// has its last words in the log. Only the last bytes are kept; the line
// given back holds printable characters alone, so nothing raw from the
// program reaches the log.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quendar::web {

struct EarlyOutput {
    static constexpr std::chrono::seconds window{1};
    static constexpr std::size_t kept = 1024;  // the last bytes of it
    static constexpr std::size_t lineLength = 200;

    // Keeps `bytes`, written `since` after the program began.
    void add(std::string_view bytes, std::chrono::steady_clock::duration since);

    std::string tail;
};

// The last line of `output` with something printable in it, its escape
// sequences and other control characters taken out, at most `length`
// characters; empty when there is none.
std::string lastPrintedLine(std::string_view output, std::size_t length = EarlyOutput::lineLength);

}  // namespace quendar::web
