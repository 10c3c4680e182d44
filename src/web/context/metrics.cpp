// The server's counts in the Prometheus text format.
#include "web/context/metrics.h"

#include <cstdio>
#include <string_view>

namespace quendar::web {

namespace {

// HELP and TYPE stand once for each name, ahead of its samples, so single and byReason call this
// before sample. The help text goes out unescaped and must hold no line end.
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

// The labels follow the name directly, so they are either empty or the whole group with its
// braces: name x, labels {reason="full"} and value 3 give the line x{reason="full"} 3.
void sample(std::string& out, const char* name, std::string_view labels, std::uint64_t value) {
    out += name;
    out += labels;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}

// A metric of one sample: its help and type lines, then its value.
void single(std::string& out, const char* name, const char* type, const char* help, std::uint64_t value) {
    family(out, name, type, help);
    sample(out, name, "", value);
}

// A counter with a sample for each reason. Label values are the server's
// own words: no quote, backslash or line end to escape.
void byReason(std::string& out, const char* name, const char* help,
              const std::map<std::string, std::uint64_t>& counts) {
    family(out, name, "counter", help);
    // The map keeps the reasons sorted, so their order is the same at every reading. With no
    // reason counted yet, only the two header lines appear.
    for (const auto& [reason, value] : counts) sample(out, name, "{reason=\"" + reason + "\"}", value);
}

}  // namespace

// The gauge comes as an argument because Metrics holds no number of live sessions.
std::string prometheusText(const Metrics& m, std::size_t liveSessions) {
    std::string out;
    single(out, "quendar_web_sessions", "gauge", "Sessions held now, with or without their page.", liveSessions);
    single(out, "quendar_web_sessions_started_total", "counter", "Sessions whose program started.", m.sessionsStarted);
    byReason(out, "quendar_web_sessions_ended_total", "Sessions ended, by how they ended.", m.sessionsEnded);
    byReason(out, "quendar_web_refused_total", "Connections and sessions refused, by why.", m.refused);
    single(out, "quendar_web_refusals_not_logged_total", "counter",
           "Refusals counted but not logged, past the bound on log lines a minute.", m.refusalsNotLogged);
    single(out, "quendar_web_copies_printed_total", "counter", "Printed copies made by the sessions.", m.copiesPrinted);
    single(out, "quendar_web_program_input_bytes_total", "counter", "Bytes the programs received from pages.",
           m.bytesToPrograms);
    single(out, "quendar_web_program_output_bytes_total", "counter", "Bytes the programs wrote to pages.",
           m.bytesFromPrograms);
    return out;
}

void countRefusal(Metrics& metrics, LogLimit& lines, const char* why, const boost::asio::ip::address& client) {
    // A reason seen for the first time starts at zero and becomes 1. Counting comes before the
    // log's bound, so a refusal without a line still counts.
    ++metrics.refused[why];
    lines.write(stderr, why, "refused client " + client.to_string() + ": " + why, LogLimit::Clock::now());
    // Assigned, not added to: the limiter keeps the tally itself.
    metrics.refusalsNotLogged = lines.notLogged();
}

}  // namespace quendar::web
