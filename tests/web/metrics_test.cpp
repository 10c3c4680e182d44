// The server's counts as Prometheus text.
#include "web/context/metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace quendar::web {
namespace {

// The number of running sessions is passed in as the second argument and printed as a gauge, while
// the totals come from the Metrics fields. Input and output bytes get different values, 10 and
// 2000, so swapping them would fail.
TEST(MetricsTest, PrometheusTextOfEveryCount) {
    Metrics m;
    m.sessionsStarted = 3;
    m.sessionsEnded["program"] = 1;
    m.sessionsEnded["tab closed"] = 1;
    m.refused["full"] = 2;
    m.copiesPrinted = 4;
    m.refusalsNotLogged = 19998;
    m.bytesToPrograms = 10;
    m.bytesFromPrograms = 2000;
    const std::string text = prometheusText(m, 1);
    // Pieces are sought anywhere in the text, so the order of the metrics is free, but a piece
    // holding a TYPE line also demands its sample directly below.
    for (const char* line :
         {"# TYPE quendar_web_sessions gauge\nquendar_web_sessions 1\n",
          "# TYPE quendar_web_sessions_started_total counter\nquendar_web_sessions_started_total 3\n",
          "quendar_web_sessions_ended_total{reason=\"program\"} 1\n",
          "quendar_web_sessions_ended_total{reason=\"tab closed\"} 1\n",
          "quendar_web_refused_total{reason=\"full\"} 2\n", "quendar_web_copies_printed_total 4\n",
          "quendar_web_program_input_bytes_total 10\n", "quendar_web_refusals_not_logged_total 19998\n",
          "quendar_web_program_output_bytes_total 2000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace quendar::web
