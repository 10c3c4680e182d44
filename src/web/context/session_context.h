// What a session and a connection are given of the running server: its
// settings, the program every session runs, the folder session folders are
// made in, the printed copies, the reaper, the counts, the bound on refusal
// lines, the budget all HTTP answers share and the database the search pages
// answer with. The server owns each of them, and they outlive
// every session and connection.
#pragma once

#include <boost/asio/io_context.hpp>
#include <string>

#include "web/context/metrics.h"
#include "web/copies/printed_copies.h"
#include "web/limits/log_limit.h"
#include "web/limits/send_budget.h"
#include "web/options/web_options.h"
#include "web/pages/database_handle.h"
#include "web/process/child_process.h"

namespace quendar::web {

struct SessionContext {
    boost::asio::io_context& io;
    const WebOptions& options;
    const std::string& program;     // the quendar every session runs
    const std::string& workFolder;  // where session folders are made
    CopyWatcher& copyWatcher;       // the printer files of every session
    CopyStore& copies;
    Reaper& reaper;
    Metrics& metrics;
    LogLimit& refusalLines;  // refusal lines a minute, for each reason
    SendBudget& httpSends;   // what every HTTP answer together may send a second
    // Read at start and again when a new database is put in the folder's
    // place; none where the server was made without one (then the search
    // pages are not served).
    DatabaseHandle* database;
};

}  // namespace quendar::web
