// For the gateway's tests: what the server shares with its sessions and
// connections, in a folder of its own that goes with it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <string>

#include "io/fs/background_remover.h"
#include "support/temp_dir.h"
#include "web/context/session_context.h"

namespace quendar::web {

struct SharedContext {
    boost::asio::io_context io;
    quendar::testing::TempDir dir;
    std::string folder = dir.path.string();
    WebOptions options;
    std::string program = "/bin/false";
    BackgroundRemover remover{2, {}};
    CopyWatcher copyWatcher{io, folder + "/copies", remover};
    CopyStore copies{io};
    Reaper reaper{io, std::chrono::seconds(1)};
    Metrics metrics;
    LogLimit refusalLines{20};
    SendBudget httpSends{256 * 1024 * 1024, 1024 * 1024};
    SessionContext context{io,     options, program,      folder,    copyWatcher, copies,
                           reaper, metrics, refusalLines, httpSends, nullptr};

    ~SharedContext() {
        copies.clear();
        remover.stop();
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
