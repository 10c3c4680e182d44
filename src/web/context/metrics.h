// What the server counts for its operators, and the Prometheus text format
// it is read in (served on the metrics listener only).
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "web/limits/log_limit.h"

namespace quendar::web {

struct Metrics {
    std::uint64_t sessionsStarted = 0;
    std::map<std::string, std::uint64_t> sessionsEnded;  // by how they ended
    std::map<std::string, std::uint64_t> refused;        // connections and sessions refused, by why
    std::uint64_t refusalsNotLogged = 0;                 // refusals past the log's bound, counted alone
    std::uint64_t copiesPrinted = 0;
    std::uint64_t bytesToPrograms = 0;    // keys the programs received
    std::uint64_t bytesFromPrograms = 0;  // terminal output the programs wrote
};

// The counts as Prometheus text (version 0.0.4), with `liveSessions` as
// the gauge of sessions held now.
std::string prometheusText(const Metrics& metrics, std::size_t liveSessions);

// Counts a refusal by why and logs it with the client it was for, within
// the bound `lines` keeps on such lines (those past it are counted apart).
void countRefusal(Metrics& metrics, LogLimit& lines, const char* why, const boost::asio::ip::address& client);

}  // namespace quendar::web
