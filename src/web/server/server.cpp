// The server's parts wired together, its signals, its drain and its stop.
#include "web/server/server.h"

#include <signal.h>
#include <unistd.h>

#include <boost/beast/core/bind_handler.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "io/fs/program_folder.h"
#include "io/fs/remove_tree.h"
#include "web/server/systemd_notify.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// The quendar to run: the one named, else the one beside this program, else
// the first on PATH.
std::string findProgram(const std::string& named) {
    if (!named.empty()) {
        if (!executable(named)) throw std::runtime_error("--program " + named + ": not an executable file");
        return std::filesystem::absolute(named).string();
    }
    if (const auto own = programFolder()) {
        const auto beside = (*own / "quendar").string();
        if (executable(beside)) return beside;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        if (!dir.empty() && executable(dir + "/quendar")) return dir + "/quendar";
    }
    throw std::runtime_error("no quendar program found beside quendar-web or on PATH (use --program)");
}

}  // namespace

Server::Server(asio::io_context& loop, WebOptions opts, std::shared_ptr<const LoadedDatabase> first)
    : io(loop),
      settings(std::move(opts)),
      programPath(findProgram(settings.program)),
      work(workParent(settings.work)),
      workPath(work.path()),
      remover(2,
              [](const std::string& path, int error) {
                  std::fprintf(stderr, "quendar-web: cannot remove %s: %s\n", path.c_str(), std::strerror(error));
              }),
      copyWatcher(loop, workPath + "/copies", remover),
      copies(loop),
      reaper(loop, std::chrono::seconds(5)),
      database(first ? std::make_unique<DatabaseHandle>(settings.database, std::move(first)) : nullptr),
      context{io,     settings, programPath,  workPath,  copyWatcher,   copies,
              reaper, metrics,  refusalLines, httpSends, database.get()},
      registry(
          context, [this] { stop(); }, [this] { io.stop(); }),
      door(context, registry),
      listener(context, door),
      stopSignals(io, SIGINT, SIGTERM) {
    // A hang-up (the terminal it was started from has closed) stops it as
    // SIGINT does, but where it was started with hang-ups ignored (nohup).
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) stopSignals.add(SIGHUP);
    stopSignals.async_wait(beast::bind_front_handler(&Server::onSignal, this));
}

Server::~Server() {
    copies.clear();
    remover.stop();
    removeTree(workPath);
}

void Server::start() { listener.start(); }

// SIGTERM drains; SIGINT (a person at the console), SIGHUP or a second
// SIGTERM stops at once.
void Server::onSignal(const boost::system::error_code& ec, int signal) {
    if (ec) return;
    if (signal == SIGTERM && !registry.draining()) {
        drain();
        stopSignals.async_wait(beast::bind_front_handler(&Server::onSignal, this));
        return;
    }
    stop();
}

void Server::drain() {
    if (registry.draining()) return;
    tellSystemd("STOPPING=1");
    registry.drain();
}

void Server::stop() {
    if (registry.closed()) return;
    if (!registry.draining()) tellSystemd("STOPPING=1");
    listener.close();
    boost::system::error_code ignored;
    stopSignals.cancel(ignored);
    registry.stop();
}

}  // namespace quendar::web
