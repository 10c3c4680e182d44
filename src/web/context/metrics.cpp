// The server's counts in the Prometheus text format.
#include "web/context/metrics.h"

#include <cstdio>

namespace quendar::web {

namespace {

void family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

void sample(std::string& out, const char* name, std::uint64_t value) {
    out += name;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}

// Label values are the server's own words: no quote, backslash or line end
// to escape.
void byReason(std::string& out, const char* name, const std::map<std::string, std::uint64_t>& counts) {
    for (const auto& [reason, value] : counts) {
        out += name;
        out += "{reason=\"";
        out += reason;
        out += "\"} ";
        out += std::to_string(value);
        out += '\n';
    }
}

}  // namespace

std::string prometheusText(const Metrics& m, std::size_t liveSessions) {
    std::string out;
    family(out, "quendar_web_sessions", "gauge", "Sessions held now, with or without their page.");
    sample(out, "quendar_web_sessions", liveSessions);
    family(out, "quendar_web_sessions_started_total", "counter", "Sessions whose program started.");
    sample(out, "quendar_web_sessions_started_total", m.sessionsStarted);
    family(out, "quendar_web_sessions_ended_total", "counter", "Sessions ended, by how they ended.");
    byReason(out, "quendar_web_sessions_ended_total", m.sessionsEnded);
    family(out, "quendar_web_refused_total", "counter", "Connections and sessions refused, by why.");
    byReason(out, "quendar_web_refused_total", m.refused);
    family(out, "quendar_web_refusals_not_logged_total", "counter",
           "Refusals counted but not logged, past the bound on log lines a minute.");
    sample(out, "quendar_web_refusals_not_logged_total", m.refusalsNotLogged);
    family(out, "quendar_web_copies_printed_total", "counter", "Printed copies made by the sessions.");
    sample(out, "quendar_web_copies_printed_total", m.copiesPrinted);
    family(out, "quendar_web_program_input_bytes_total", "counter", "Bytes the programs received from pages.");
    sample(out, "quendar_web_program_input_bytes_total", m.bytesToPrograms);
    family(out, "quendar_web_program_output_bytes_total", "counter", "Bytes the programs wrote to pages.");
    sample(out, "quendar_web_program_output_bytes_total", m.bytesFromPrograms);
    return out;
}

void countRefusal(Metrics& metrics, LogLimit& lines, const char* why, const boost::asio::ip::address& client) {
    ++metrics.refused[why];
    lines.write(stderr, why, "refused client " + client.to_string() + ": " + why, LogLimit::Clock::now());
    metrics.refusalsNotLogged = lines.notLogged();
}

}  // namespace quendar::web
