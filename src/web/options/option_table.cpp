// The table of quendar-web's options.
#include "web/options/option_table.h"

#include <array>

namespace quendar::web {

namespace {

// Holds each option as one row, and helpText() prints the rows in this order. A row gives the name
// without dashes, the placeholder for its value, the help text and the default as text. Of the two
// flags, the first is false for help, version and config alone, and the second is true just for
// the two options whose help says they may be given again. The table is constant and lives as long
// as the program, so the span and the pointers handed out from it stay valid.
constexpr std::array rows{
    OptionRow{"help", "", "show this help and exit", "", false, false},
    OptionRow{"version", "", "show the version and exit", "", false, false},
    OptionRow{"config", "FILE",
              "read settings from FILE, a regular file of at most 64 KiB: one \"name = value\" a line, named as "
              "the options below without their dashes, a list in brackets for one that may be given again, \"#\" "
              "for a comment; any other line is an error; the command line wins",
              "", false, false},
    OptionRow{"database", "DIR", "the database every session reads (required)", "", true, false},
    OptionRow{"listen", "HOST:PORT", "where the page is served", "127.0.0.1:8080", true, false},
    OptionRow{"allowed-host", "NAME",
              "a host name browsers use for the server, with its port if not the usual one (may be given again); "
              "the listen address, localhost, 127.0.0.1 and [::1] are always served",
              "", true, true},
    OptionRow{"trusted-proxy", "ADDR",
              "a proxy in front of the server (may be given again): for its connections the client is the last "
              "X-Forwarded-For entry",
              "", true, true},
    OptionRow{"user", "NAME", "run as NAME once listening, and so does every session's quendar; required as root", "",
              true, false},
    OptionRow{"max-sessions", "N", "sessions at once", "50", true, false},
    OptionRow{"max-sessions-per-client", "N", "sessions of one client at once", "10", true, false},
    OptionRow{"max-starts-per-minute", "N", "sessions one client starts in a minute", "60", true, false},
    OptionRow{"max-connections", "N", "open connections at once", "512", true, false},
    OptionRow{"max-connections-per-client", "N",
              "open connections of one client; behind a trusted proxy, the requests and sessions of one client at "
              "once",
              "64", true, false},
    OptionRow{"max-proxy-connections", "N", "open connections from the trusted proxies together", "512", true, false},
    OptionRow{"ipv6-client-prefix", "N", "IPv6 clients are counted, for every cap of one client, by their first N bits",
              "64", true, false},
    OptionRow{"max-copy-bytes", "BYTES",
              "a session's printed copies together at most; at the bound its printer is out of paper", "16777216", true,
              false},
    OptionRow{"max-work-bytes", "BYTES",
              "every session's copies together at most: a new session is refused while those held and a new one's "
              "could pass it",
              "1073741824", true, false},
    OptionRow{"idle-timeout", "SECONDS", "a session without a key for this long ends", "900", true, false},
    OptionRow{"resume-grace", "SECONDS",
              "a session whose page went away waits this long for it to come back; 0: it ends with its page", "300",
              true, false},
    OptionRow{"keep-copies", "SECONDS", "printed copies can be downloaded this long after the program ended", "600",
              true, false},
    OptionRow{"drain-timeout", "SECONDS", "on SIGTERM, running sessions are kept this long at most, and none starts",
              "60", true, false},
    OptionRow{"metrics-listen", "HOST:PORT", "serve Prometheus metrics at /metrics there (default: nowhere)", "", true,
              false},
    OptionRow{"work", "DIR", "the folder session folders are made in (default: a new one in the temporary folder)", "",
              true, false},
    OptionRow{"program", "FILE", "the quendar to run (default: the one beside quendar-web, else on PATH)", "", true,
              false},
    OptionRow{"web-root", "DIR", "the folder of the page", "", true, false},
    OptionRow{"font", "FILE", "the terminal's font", "", true, false},
};

}  // namespace

// helpText() walks this span and knows three rows by name: help gains its short form, while
// web-root and font show defaults passed in. A left part of up to 33 characters shares a line with
// its description; max-connections-per-client takes 32 with its indent, dashes and placeholder,
// and a longer one would push its description to the next line.
std::span<const OptionRow> optionTable() { return rows; }

// Compares whole names, case included: "listen" is found, while "--listen", "Listen" and the short
// "h" are not. The result points into the table, and is null for an unknown name.
const OptionRow* findOption(std::string_view name) {
    // The first match wins: of two rows with one name, both would show in the help but only the
    // upper would be found.
    for (const OptionRow& row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace quendar::web
