// For the gateway's tests: what the server shares with its sessions and
// connections, in a folder of its own that goes with it.
#pragma once

#include <stdlib.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <string>

#include "web/context/session_context.h"

namespace quendar::web {

struct SharedContext {
    boost::asio::io_context io;
    std::string folder = [] {
        char pattern[] = "/tmp/gateway-test-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    WebOptions options;
    std::string program = "/bin/false";
    CopyWatcher copyWatcher{io, folder + "/copies"};
    CopyStore copies{io};
    Reaper reaper{io, std::chrono::seconds(1)};
    Metrics metrics;
    SessionContext context{io, options, program, folder, copyWatcher, copies, reaper, metrics};

    ~SharedContext() {
        copies.clear();
        waitForFolderRemovals();
        std::filesystem::remove_all(folder);
    }
};

// Runs the loop until `done` says so; a bound of seconds keeps a fault from
// hanging the test.
template <typename Done>
void runUntil(boost::asio::io_context& io, Done done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < bound) io.run_one_for(std::chrono::seconds(1));
}

}  // namespace quendar::web
