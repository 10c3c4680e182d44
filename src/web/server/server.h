// The server: what every part shares (the settings, the program, this run's
// work folder, the printed copies, the reaper, the counts, the database of
// the search pages), the session registry, the door and the listeners, wired
// together, and the signals.
// SIGTERM drains it: no new session, the running ones kept until they end or
// the drain time-out; SIGTERM again, SIGINT or SIGHUP stops it at once.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <memory>
#include <string>

#include "io/fs/background_remover.h"
#include "web/context/metrics.h"
#include "web/context/session_context.h"
#include "web/copies/printed_copies.h"
#include "web/limits/log_limit.h"
#include "web/limits/send_budget.h"
#include "web/options/web_options.h"
#include "web/pages/database_handle.h"
#include "web/pages/loaded_database.h"
#include "web/process/child_process.h"
#include "web/server/listener.h"
#include "web/server/work_folder.h"
#include "web/session/door.h"
#include "web/session/session_registry.h"

namespace quendar::web {

class Server {
public:
    // `database` is the one read from options.database at start (see
    // loadDatabase); without it the search pages are not served.
    Server(boost::asio::io_context& io, WebOptions options, std::shared_ptr<const LoadedDatabase> database = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; throws std::system_error when the address cannot be had.
    void start();
    // Ends every session, waits for their programs, and lets the event loop
    // run out; the work folder goes with the server.
    void stop();
    // Takes no new session; stops once the running ones have ended, or
    // ends them at the drain time-out.
    void drain();

    const WebOptions& options() const { return settings; }
    const std::string& program() const { return programPath; }
    const std::string& workFolder() const { return workPath; }
    const std::string& copyFolder() const { return copyWatcher.folder(); }
    boost::asio::ip::tcp::endpoint localEndpoint() const { return listener.localEndpoint(); }
    boost::asio::ip::tcp::endpoint metricsEndpoint() const { return listener.metricsEndpoint(); }
    bool servesMetrics() const { return listener.servesMetrics(); }

private:
    void onSignal(const boost::system::error_code& ec, int signal);

    boost::asio::io_context& io;
    const WebOptions settings;
    const std::string programPath;  // the quendar every session runs
    WorkFolder work;                // this run's own folder, marked and locked
    const std::string workPath;     // the folder session folders are made in
    BackgroundRemover remover;      // session folders, off the event loop; joined at the stop
    CopyWatcher copyWatcher;        // the printer files of every session
    CopyStore copies;
    Reaper reaper;
    Metrics metrics;
    LogLimit refusalLines{20};  // refusal lines a minute, for each reason
    // Every HTTP answer together, about a third of what the loop can send
    // over loopback: the rest of its time is the sessions'.
    SendBudget httpSends{256 * 1024 * 1024, 1024 * 1024};
    // The database the search pages answer with, read again whenever a new
    // one is put in the folder's place.
    std::unique_ptr<DatabaseHandle> database;
    SessionContext context;
    SessionRegistry registry;
    Door door;
    Listener listener;
    boost::asio::signal_set stopSignals;
};

}  // namespace quendar::web
