// Reading quendar-web's command line with CLI11.
#include "web/options/web_options.h"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "web/http/origin.h"

namespace quendar::web {

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos || text.find(':') != colon) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value > 65535) return std::nullopt;
    boost::system::error_code bad;
    const auto address = boost::asio::ip::make_address(std::string(host), bad);
    if (bad) return std::nullopt;
    if (address.is_v6() && text.front() != '[') return std::nullopt;
    return ListenAddress{std::string(host), static_cast<unsigned short>(value)};
}

namespace {

// The page: where it is installed for this program (found from the
// program's own folder), else the build folder's.
std::string defaultWebRoot() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto installed = (self.parent_path() / QUENDAR_WEB_ROOT_FROM_BIN).lexically_normal();
        if (std::filesystem::is_regular_file(installed / "index.html", ec)) return installed.string();
    }
    return QUENDAR_WEB_BUILD_ROOT;
}

// The help, in plain words and in the order a reader needs it; the option
// library's own listing would show its type notes.
class HelpText : public CLI::Formatter {
public:
    explicit HelpText(std::string pageFolder) : webRoot(std::move(pageFolder)) {}

    std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override {
        return R"(quendar-web, the TOLV Information Retrieval System in the browser: each browser
tab gets its own quendar in a pseudo-terminal of 80 x 25.
Usage: quendar-web --database DIR [OPTIONS]

Options:
  -h,--help                       show this help and exit
  --version                       show the version and exit
  --config FILE                   read settings from FILE: one "name = value"
                                  a line, named as the options below without
                                  their dashes; the command line wins
  --database DIR                  the database every session reads (required)
  --listen HOST:PORT              where the page is served
                                  (default: 127.0.0.1:8080)
  --allowed-host NAME             a host name browsers use for the server, with
                                  its port if not the usual one (may be given
                                  again); the listen address, localhost,
                                  127.0.0.1 and [::1] are always served
  --trusted-proxy ADDR            a proxy in front of the server (may be given
                                  again): for its connections the client is
                                  the last X-Forwarded-For entry
  --user NAME                     run as NAME once listening, and so does
                                  every session's quendar; required as root
  --max-sessions N                sessions at once (default: 50)
  --ipv6-client-prefix N          IPv6 clients are counted, for every cap of one
                                  client, by their first N bits (default: 64)
  --max-sessions-per-client N     sessions of one client at once (default: 10)
  --max-starts-per-minute N       sessions one client starts in a minute
                                  (default: 60)
  --max-connections N             open connections at once (default: 512)
  --max-connections-per-client N  open connections of one client (default: 64);
                                  behind a trusted proxy, the requests and
                                  sessions of one client at once
  --max-proxy-connections N       open connections from the trusted proxies
                                  together (default: 512)
  --max-copy-bytes BYTES          a session's printed copies together at most;
                                  at the bound its printer is out of paper
                                  (default: 16777216, 16 MiB)
  --max-work-bytes BYTES          every session's copies together at most: a
                                  new session is refused while those held and
                                  a new one's could pass it
                                  (default: 1073741824, 1 GiB)
  --idle-timeout SECONDS          a session without a key for this long ends
                                  (default: 900)
  --resume-grace SECONDS          a session whose page went away waits this
                                  long for it to come back (default: 300;
                                  0: it ends with its page)
  --keep-copies SECONDS           printed copies can be downloaded this long
                                  after the program ended (default: 600)
  --drain-timeout SECONDS         on SIGTERM, running sessions are kept this
                                  long at most, and none starts (default: 60)
  --metrics-listen HOST:PORT      serve Prometheus metrics at /metrics there
                                  (default: nowhere)
  --work DIR                      the folder session folders are made in
                                  (default: a new one in the temporary folder)
  --program FILE                  the quendar to run
                                  (default: the one beside quendar-web)
  --web-root DIR                  the folder of the page, by default
      )" + webRoot + R"(
  --font FILE                     the terminal's font, by default
      )" + QUENDAR_WEB_DEFAULT_FONT + R"(

SIGTERM drains the server; SIGTERM again, SIGINT or SIGHUP ends every session at
once.
)";
    }

private:
    std::string webRoot;
};

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    WebOptions o;
    CLI::App app{"quendar-web: the TOLV Information Retrieval System in the browser. Each browser tab\n"
                 "gets its own quendar in a pseudo-terminal of 80 x 25.",
                 "quendar-web"};
    app.formatter(std::make_shared<HelpText>(defaultWebRoot()));
    app.set_version_flag("--version", std::string("quendar-web ") + QUENDAR_WEB_VERSION);
    app.set_config("--config", "", "Settings file")->check(CLI::ExistingFile);
    std::string listen = "127.0.0.1:8080";
    long idle = o.idleTimeout.count();
    long keep = o.keepCopies.count();
    long resumeGrace = o.resumeGrace.count();
    long drainTimeout = o.drainTimeout.count();
    std::string metricsListen;
    app.add_option("--listen", listen, "Address and port to listen on (loopback unless told otherwise)")
        ->default_str(listen);
    app.add_option("--database", o.database, "The database folder every session reads")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("--max-sessions", o.maxSessions, "Most sessions at once")
        ->default_val(o.maxSessions)
        ->check(CLI::Range(1, 100000));
    app.add_option("--max-connections", o.maxConnections,
                   "Most open connections at once (page, downloads and sessions); more are refused")
        ->default_val(o.maxConnections)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    app.add_option("--max-connections-per-client", o.maxConnectionsPerClient,
                   "Most open connections from one client address; behind a trusted proxy, the requests and\n"
                   "sessions one client has on its connections at once")
        ->default_val(o.maxConnectionsPerClient)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    app.add_option("--max-proxy-connections", o.maxProxyConnections,
                   "Most open connections from the trusted proxies together")
        ->default_val(o.maxProxyConnections)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    app.add_option("--ipv6-client-prefix", o.ipv6ClientPrefix,
                   "IPv6 clients are counted by the network of this many leading bits for every per-client cap")
        ->default_val(o.ipv6ClientPrefix)
        ->check(CLI::Range(1u, 128u));
    app.add_option("--max-sessions-per-client", o.maxSessionsPerClient,
                   "Most sessions one client holds at once; more get a notice that the client is at its limit")
        ->default_val(o.maxSessionsPerClient)
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));
    app.add_option("--max-starts-per-minute", o.maxStartsPerMinute,
                   "Most sessions one client starts in any minute")
        ->default_val(o.maxStartsPerMinute)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    std::vector<std::string> proxies;
    app.add_option("--trusted-proxy", proxies,
                   "Numeric address of a proxy in front of this server (may be given more than once): for its\n"
                   "connections the client is the last entry of X-Forwarded-For; every other peer is its own client")
        ->take_all();
    app.add_option("--allowed-host", o.allowedHosts,
                   "A host name the server answers for (may be given more than once), as browsers reach it,\n"
                   "e.g. quendar.example or quendar.example:8443; the listen address, localhost, 127.0.0.1\n"
                   "and [::1] with the listen port are always answered, every other name gets 403")
        ->take_all();
    app.add_option("--user", o.user,
                   "Run as this user once listening (needs root; started as root it must be given). Every\n"
                   "session's quendar runs as this user");
    app.add_option("--max-copy-bytes", o.maxCopyBytes,
                   "Most bytes of one session's printed copies together; past them its printer is out of paper")
        ->default_val(o.maxCopyBytes)
        ->check(CLI::Range(std::uint64_t{4096}, std::uint64_t{1} << 40));
    app.add_option("--max-work-bytes", o.maxWorkBytes,
                   "Most bytes of every session's copies together in the work folder; a new session is refused\n"
                   "while those held and its own could pass them")
        ->default_val(o.maxWorkBytes)
        ->check(CLI::Range(std::uint64_t{4096}, std::uint64_t{1} << 50));
    app.add_option("--idle-timeout", idle, "Seconds without a key before a session is ended")
        ->default_val(idle)
        ->check(CLI::Range(1L, 7L * 24 * 3600));
    app.add_option("--keep-copies", keep,
                   "Seconds a session's printed copies stay to download after its program ended")
        ->default_val(keep)
        ->check(CLI::Range(0L, 7L * 24 * 3600));
    app.add_option("--resume-grace", resumeGrace, "Seconds a session waits for its page to come back")
        ->check(CLI::Range(0L, 7L * 24 * 3600));
    app.add_option("--drain-timeout", drainTimeout, "Seconds a drain keeps running sessions")
        ->check(CLI::Range(0L, 7L * 24 * 3600));
    app.add_option("--metrics-listen", metricsListen, "Address and port of the metrics listener");
    app.add_option("--work", o.work, "Folder for the session folders (default: a new temporary folder)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--program", o.program, "The quendar program to run (default: the one beside quendar-web)");
    app.add_option("--web-root", o.webRoot, "Folder of the page and its npm packages")
        ->default_str(defaultWebRoot())
        ->check(CLI::ExistingDirectory);
    app.add_option("--font", o.fontFile, "Font file of the terminal")->default_str(QUENDAR_WEB_DEFAULT_FONT);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::CallForVersion& e) {
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "quendar-web: %s\nUsage: quendar-web --database DIR [--listen HOST:PORT] "
                             "[--max-sessions N] [--idle-timeout SECONDS] [--work DIR] (see --help)\n",
                     e.what());
        return {std::nullopt, 2};
    }
    const auto address = parseListenAddress(listen);
    if (!address) {
        std::fprintf(stderr, "quendar-web: --listen %s: give a numeric HOST:PORT, e.g. 127.0.0.1:8080\n",
                     listen.c_str());
        return {std::nullopt, 2};
    }
    o.listen = *address;
    if (!metricsListen.empty()) {
        o.metricsListen = parseListenAddress(metricsListen);
        if (!o.metricsListen) {
            std::fprintf(stderr, "quendar-web: --metrics-listen %s: give a numeric HOST:PORT, e.g. 127.0.0.1:9100\n",
                         metricsListen.c_str());
            return {std::nullopt, 2};
        }
    }
    o.resumeGrace = std::chrono::seconds(resumeGrace);
    o.drainTimeout = std::chrono::seconds(drainTimeout);
    for (const std::string& proxy : proxies) {
        boost::system::error_code bad;
        const auto at = boost::asio::ip::make_address(proxy, bad);
        if (bad) {
            std::fprintf(stderr, "quendar-web: --trusted-proxy %s: give a numeric address, e.g. 127.0.0.1\n",
                         proxy.c_str());
            return {std::nullopt, 2};
        }
        o.trustedProxies.push_back(at);
    }
    for (const std::string& host : o.allowedHosts) {
        if (!parseHostName(host)) {
            std::fprintf(stderr, "quendar-web: --allowed-host %s: give a host name, with a port if need be\n",
                         host.c_str());
            return {std::nullopt, 2};
        }
    }
    if (o.maxWorkBytes < o.maxCopyBytes) {
        std::fprintf(stderr, "quendar-web: --max-work-bytes %llu is below --max-copy-bytes %llu: no session would fit\n",
                     static_cast<unsigned long long>(o.maxWorkBytes), static_cast<unsigned long long>(o.maxCopyBytes));
        return {std::nullopt, 2};
    }
    o.idleTimeout = std::chrono::seconds(idle);
    o.keepCopies = std::chrono::seconds(keep);
    if (o.webRoot.empty()) o.webRoot = defaultWebRoot();
    if (o.fontFile.empty()) o.fontFile = QUENDAR_WEB_DEFAULT_FONT;
    // Each program runs in its session folder: every path it is given is whole.
    o.database = std::filesystem::absolute(o.database).lexically_normal().string();
    if (!o.work.empty()) o.work = std::filesystem::absolute(o.work).lexically_normal().string();
    return {o, 0};
}

}  // namespace quendar::web
