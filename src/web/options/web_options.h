// The settings of quendar-web, from its command line.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendar::web {

// A listen address: a numeric IPv4 or IPv6 host and a port (0 picks a free one).
struct ListenAddress {
    std::string host;
    unsigned short port = 0;
};

struct WebOptions {
    ListenAddress listen{"127.0.0.1", 8080};
    std::string database;
    std::string work;      // parent of the session folders; empty: a fresh temporary folder
    std::string program;   // the quendar to run; empty: the one beside quendar-web, else on PATH
    std::string webRoot;   // the page and its npm packages
    std::string fontFile;  // the terminal's font
    int maxSessions = 50;
    // Open connections of every kind (page, downloads, sessions) at once,
    // overall and from one client address.
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerClient = 64;
    // Connections from the trusted proxies together (each request on them
    // counts for its own client).
    std::size_t maxProxyConnections = 512;
    // IPv6 clients are counted, for every per-client cap, by this prefix.
    unsigned ipv6ClientPrefix = 64;
    std::chrono::seconds idleTimeout{900};
    std::chrono::seconds keepCopies{600};
    // Sessions one client holds at once, and starts it makes in a minute.
    std::size_t maxSessionsPerClient = 10;
    std::size_t maxStartsPerMinute = 60;
    // Proxies whose last X-Forwarded-For entry names the client.
    std::vector<boost::asio::ip::address> trustedProxies;
    // Host names served besides the listen address and the loopback names.
    std::vector<std::string> allowedHosts;
    std::string user;                            // the user to run as; empty: stay who started it
    std::chrono::seconds resumeGrace{300};       // a session's wait for its page to come back; 0: none
    std::chrono::seconds drainTimeout{60};       // how long a stop waits for running sessions
    std::optional<ListenAddress> metricsListen;  // where /metrics is served; nothing: nowhere
    // A session's printer file at most (its copies together), and every
    // session's files together in the work folder.
    std::uint64_t maxCopyBytes = 16 * 1024 * 1024;
    std::uint64_t maxWorkBytes = 1024 * 1024 * 1024;
    std::size_t maxMessageBytes = 4096;
    std::size_t inputBytesPerSecond = 4096;
};

// "HOST:PORT" or "[V6HOST]:PORT" with a numeric host; nothing when malformed.
std::optional<ListenAddress> parseListenAddress(std::string_view text);

// The outcome of reading the command line: options to run with, or an exit
// status after help, version or an error was written.
struct ParsedCommandLine {
    std::optional<WebOptions> options;
    int exitStatus = 0;
};

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace quendar::web
