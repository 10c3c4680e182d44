// quendar-web: the TOLV Information Retrieval System for browser tabs.
#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <exception>

#include "web/limits.h"
#include "web/server.h"
#include "web/web_options.h"

int main(int argc, char** argv) {
    auto parsed = quendar::web::parseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;
    // A browser that went away is a closed socket, not a kill.
    ::signal(SIGPIPE, SIG_IGN);
    // Each session holds a socket and a terminal: take every descriptor the
    // system allows, so the connection cap is reached before they run out.
    quendar::web::raiseDescriptorLimit();
    try {
        boost::asio::io_context io(1);
        quendar::web::Server server(io, *parsed.options);
        server.start();
        const auto at = server.localEndpoint();
        const std::string host = at.address().is_v6() ? "[" + at.address().to_string() + "]" : at.address().to_string();
        std::printf("quendar-web: listening on http://%s:%u/\n", host.c_str(), static_cast<unsigned>(at.port()));
        std::fflush(stdout);
        io.run();
        std::fprintf(stderr, "quendar-web: stopped\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quendar-web: %s\n", e.what());
        return 1;
    }
    return 0;
}
