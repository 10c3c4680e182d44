// Reading quendar-web's command line with CLI11.
#include "web/options/web_options.h"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>
#include <string>
#include <system_error>

#include "io/fs/program_folder.h"
#include "web/options/help_text.h"
#include "web/options/host_name.h"
#include "web/options/option_table.h"
#include "web/options/settings_file.h"

namespace quendar::web {

// Turns the command line, and the settings file it may name, into a WebOptions or an exit status.
// The file's settings are put in front of the command line's own arguments, and one CLI11 parser
// bound to the option table reads them together. Addresses and seconds land in plain locals first
// and are converted after the parse, where the checks between values run as well. A bad value is
// written to stderr and gives status 2, while a mismatch between the table and the bound options
// throws std::logic_error.
std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        // The brackets keep an IPv6 host's colons apart from the port's: in "[::1]:8080" the
        // bracket closes at 4, the host is the 3 characters from 1 and the port starts at 6.
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        // Without brackets the first colon must also be the last: a bare "::1" is refused, not
        // split at one of its colons.
        if (colon == std::string_view::npos || text.find(':') != colon) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Five digits are enough for 65535 and keep the number well inside an unsigned.
    if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so the end is compared too:
    // "80x" reads as 80 but stops early and is refused.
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
    if (const auto own = programFolder()) {
        const auto installed = (*own / QUENDAR_WEB_ROOT_FROM_BIN).lexically_normal();
        std::error_code ec;
        // With the error_code a path that cannot be looked at counts as "not installed" and falls
        // through to the build folder; the other overload would throw.
        if (std::filesystem::is_regular_file(installed / "index.html", ec)) return installed.string();
    }
    return QUENDAR_WEB_BUILD_ROOT;
}

// The help is the table's (see help_text.h): the option library's own
// listing would show its type notes.
class HelpText : public CLI::Formatter {
public:
    explicit HelpText(std::string pageFolder) : webRoot(std::move(pageFolder)) {}

    std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override {
        return helpText(webRoot, QUENDAR_WEB_DEFAULT_FONT);
    }

private:
    std::string webRoot;
};

// The options of the table, bound to the command line: each one's
// description and default are its row's, and every row must be bound.
class TableOptions {
public:
    explicit TableOptions(CLI::App& parser) : app(parser) {}

    // Binds the option to `variable`, which must outlive the parse because CLI11 writes to it
    // then. The option is returned so that the caller can chain its checks.
    template <typename T>
    CLI::Option* add(std::string_view name, T& variable) {
        const OptionRow& row = rowOf(name);
        CLI::Option* option = app.add_option("--" + std::string(name), variable);
        // force_callback makes CLI11 convert the default text even when the option was not given,
        // so a row's default replaces the variable's initial value.
        if (!row.fallback.empty()) option->default_str(std::string(row.fallback))->force_callback();
        if (row.repeats) option->take_all();
        return option;
    }

    // Counts the row as bound on every call, so each name must pass through here once:
    // checkEveryRowBound compares only the totals.
    const OptionRow& rowOf(std::string_view name) {
        const OptionRow* row = findOption(name);
        if (!row) throw std::logic_error("quendar-web: option --" + std::string(name) + " is not in the table");
        ++bound;
        return *row;
    }

    // Throws when a row of the table is not an option.
    void checkEveryRowBound() const {
        if (bound != optionTable().size()) throw std::logic_error("quendar-web: an option of the table is not bound");
    }

private:
    CLI::App& app;
    std::size_t bound = 0;
};

// Whether the command line gives the option `name` itself.
bool givenOnCommandLine(int argc, const char* const* argv, std::string_view name) {
    const std::string flag = "--" + std::string(name);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        // The '=' test keeps a longer name from matching: "--max-sessions-per-client=5" starts
        // with "--max-sessions" but has '-' where '=' must be.
        if (arg == flag || (arg.starts_with(flag) && arg.size() > flag.size() && arg[flag.size()] == '=')) return true;
    }
    return false;
}

// The settings file the command line names: the last --config FILE.
std::optional<std::string> settingsPath(int argc, const char* const* argv) {
    std::optional<std::string> path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        // Stepping over the separate value keeps a file name from being looked at as an option; in
        // the joined form the value follows the 9 characters of "--config=".
        if (arg == "--config" && i + 1 < argc) path = argv[++i];
        else if (arg.starts_with("--config=")) path = std::string(arg.substr(9));
    }
    return path;
}

}  // namespace

// Callers must look at `options` and not at the status alone: help and version also end with
// status 0, but carry no options.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    // The settings file's lines come first, as options, but for those the
    // command line gives itself: the command line wins.
    std::vector<std::string> arguments{argc > 0 ? argv[0] : "quendar-web"};
    // The path is taken from the raw arguments because the file's settings must be in place before
    // CLI11 parses.
    if (const auto path = settingsPath(argc, argv)) {
        const SettingsFile settings = readSettingsFile(*path);
        if (!settings.error.empty()) {
            std::fprintf(stderr, "quendar-web: %s (see --help)\n", settings.error.c_str());
            return {std::nullopt, 2};
        }
        // CLI11 refuses a single-valued option given twice, so a file setting is left out, not
        // overridden. A list is replaced whole: two trusted-proxy values in the file and one on
        // the command line leave just the one.
        for (std::size_t i = 0; i < settings.arguments.size(); ++i)
            if (!givenOnCommandLine(argc, argv, settings.names[i])) arguments.push_back(settings.arguments[i]);
    }
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    WebOptions o;
    CLI::App app{"quendar-web", "quendar-web"};
    app.formatter(std::make_shared<HelpText>(defaultWebRoot()));
    TableOptions table(app);
    // CLI11 makes these two options itself, so their rows are only counted, not bound through add.
    table.rowOf("help");
    table.rowOf("version");
    app.set_version_flag("--version", std::string("quendar-web ") + QUENDAR_WEB_VERSION);
    // Only a place for CLI11 to put the value: the file has been read by now, but an unbound
    // --config would be an unknown option.
    std::string config;
    table.add("config", config);
    std::string listen;
    long idle = 0;
    long keep = 0;
    long resumeGrace = 0;
    long drainTimeout = 0;
    std::string metricsListen;
    std::vector<std::string> proxies;
    table.add("database", o.database)->required()->check(CLI::ExistingDirectory);
    table.add("listen", listen);
    table.add("allowed-host", o.allowedHosts);
    table.add("trusted-proxy", proxies);
    table.add("user", o.user);
    table.add("max-sessions", o.maxSessions)->check(CLI::Range(1, 100000));
    table.add("max-sessions-per-client", o.maxSessionsPerClient)
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));
    table.add("max-starts-per-minute", o.maxStartsPerMinute)->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    table.add("max-connections", o.maxConnections)->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    table.add("max-connections-per-client", o.maxConnectionsPerClient)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    table.add("max-proxy-connections", o.maxProxyConnections)->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    table.add("ipv6-client-prefix", o.ipv6ClientPrefix)->check(CLI::Range(1u, 128u));
    // From 4 KiB to 1 TiB; the shift is done in 64 bits because 1 << 40 does not fit a 32-bit int.
    table.add("max-copy-bytes", o.maxCopyBytes)->check(CLI::Range(std::uint64_t{4096}, std::uint64_t{1} << 40));
    table.add("max-work-bytes", o.maxWorkBytes)->check(CLI::Range(std::uint64_t{4096}, std::uint64_t{1} << 50));
    // The upper bound is a week, 604800 seconds. Zero is refused here but allowed for the three
    // durations below.
    table.add("idle-timeout", idle)->check(CLI::Range(1L, 7L * 24 * 3600));
    table.add("resume-grace", resumeGrace)->check(CLI::Range(0L, 7L * 24 * 3600));
    table.add("keep-copies", keep)->check(CLI::Range(0L, 7L * 24 * 3600));
    table.add("drain-timeout", drainTimeout)->check(CLI::Range(0L, 7L * 24 * 3600));
    table.add("metrics-listen", metricsListen);
    table.add("work", o.work)->check(CLI::ExistingDirectory);
    table.add("program", o.program);
    table.add("web-root", o.webRoot)->check(CLI::ExistingDirectory);
    table.add("font", o.fontFile);
    table.checkEveryRowBound();
    // Help and version are exceptions derived from ParseError, so they must be caught before it,
    // or they would be reported as errors with status 2.
    try {
        // The pointers borrow from `arguments`, which must stay unchanged until parse returns.
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& e) {
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::CallForVersion& e) {
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr,
                     "quendar-web: %s\nUsage: quendar-web --database DIR [--listen HOST:PORT] "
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
    // Only the validity is tested: allowedHosts keeps each text as it was given.
    for (const std::string& host : o.allowedHosts) {
        if (!parseHostName(host)) {
            std::fprintf(stderr, "quendar-web: --allowed-host %s: give a host name, with a port if need be\n",
                         host.c_str());
            return {std::nullopt, 2};
        }
    }
    // Each value has passed its own range, but not their relation: 8192 for a copy with 4096 for
    // all work is refused, while equal values pass.
    if (o.maxWorkBytes < o.maxCopyBytes) {
        std::fprintf(stderr,
                     "quendar-web: --max-work-bytes %llu is below --max-copy-bytes %llu: no session would fit\n",
                     static_cast<unsigned long long>(o.maxWorkBytes), static_cast<unsigned long long>(o.maxCopyBytes));
        return {std::nullopt, 2};
    }
    o.idleTimeout = std::chrono::seconds(idle);
    o.keepCopies = std::chrono::seconds(keep);
    if (o.webRoot.empty()) o.webRoot = defaultWebRoot();
    if (o.fontFile.empty()) o.fontFile = QUENDAR_WEB_DEFAULT_FONT;
    // Each program runs in its session folder: every path it is given is whole.
    o.database = std::filesystem::absolute(o.database).lexically_normal().string();
    // Empty has a meaning of its own, a fresh temporary folder, so it must not go through
    // absolute.
    if (!o.work.empty()) o.work = std::filesystem::absolute(o.work).lexically_normal().string();
    return {o, 0};
}

}  // namespace quendar::web
