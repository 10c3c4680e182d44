// quendar-web: the TOLV Information Retrieval System for browser tabs.
#include <signal.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "web/process/child_process.h"
#include "web/process/start_failure.h"
#include "web/process/privileges.h"
#include "web/server/server.h"
#include "web/server/systemd_notify.h"
#include "web/options/web_options.h"
#include "web/pages/loaded_database.h"
#include "results/data_files.h"
#include "web/server/work_folder.h"

namespace {

// What the sessions need must be within reach of the user: said at start
// rather than by every session failing.
void checkReach(const quendar::web::Server& server, const quendar::web::UserAccount& user) {
    const std::vector<quendar::web::Need> needs{
        {server.options().database, R_OK | X_OK}, {server.program(), X_OK}, {server.workFolder(), R_OK | W_OK | X_OK}};
    const char* what[] = {"the database folder", "the program", "the work folder"};
    if (const auto lacked = quendar::web::firstLackedBy(user, needs))
        throw std::runtime_error("user " + user.name + " cannot reach " + what[*lacked] + " " + needs[*lacked].path +
                                 " (give it read and search permission on every folder above)");
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = quendar::web::parseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;
    const auto& options = *parsed.options;
    const auto choice = quendar::web::chooseUser(::geteuid(), options.user, quendar::web::lookUpUser);
    if (!choice.refusal.empty()) {
        std::fprintf(stderr, "quendar-web: %s\n", choice.refusal.c_str());
        return 2;
    }
    // The user removes its work folder as the server ends: it must be able
    // to write the folder it is made in, or every stop would leave it.
    if (choice.switchTo) {
        const std::string parent = quendar::web::workParent(options.work);
        if (quendar::web::firstLackedBy(*choice.switchTo, {{parent, W_OK | X_OK}})) {
            std::fprintf(stderr,
                         "quendar-web: --work %s: user %s may not write there, so could not remove the server's "
                         "folder in it when it stops (give %s write permission on it, or name another folder)\n",
                         parent.c_str(), choice.switchTo->name.c_str(), choice.switchTo->name.c_str());
            return 2;
        }
    }
    // The database is read now, with the program's own loader: a folder
    // that is no database stops the server here, instead of every session
    // ending at its start.
    std::shared_ptr<const quendar::web::LoadedDatabase> database;
    try {
        database = quendar::web::loadDatabase(options.database);
    } catch (const quendar::DataError& e) {
        std::fprintf(stderr, "quendar-web: --database: %s\n", e.what());
        return 2;
    }
    quendar::web::keepInheritedDescriptorsFromChildren();
    // A browser that went away is a closed socket, not a kill.
    ::signal(SIGPIPE, SIG_IGN);
    // Each session holds a socket and a terminal: take every descriptor the
    // system allows, so the connection cap is reached before they run out.
    quendar::web::raiseDescriptorLimit();
    try {
        const uid_t sessionUser = choice.switchTo ? choice.switchTo->uid : ::geteuid();
        const std::size_t cleared =
            quendar::web::removeStaleWorkFolders(quendar::web::workParent(options.work), sessionUser);
        if (cleared > 0)
            std::fprintf(stderr, "quendar-web: removed %zu %s\n", cleared,
                         cleared == 1 ? "work folder left by an earlier run" : "work folders left by earlier runs");
        boost::asio::io_context io(1);
        quendar::web::Server server(io, options, std::move(database));
        server.start();
        if (choice.switchTo) {
            // Listening and with its folder made: the rest runs as the user.
            quendar::web::handOverFolder(server.workFolder(), *choice.switchTo);
            quendar::web::handOverFolder(server.copyFolder(), *choice.switchTo);
            checkReach(server, *choice.switchTo);
            quendar::web::becomeUser(*choice.switchTo);
        }
        const auto at = server.localEndpoint();
        const std::string host = at.address().is_v6() ? "[" + at.address().to_string() + "]" : at.address().to_string();
        std::printf("quendar-web: listening on http://%s:%u/\n", host.c_str(), static_cast<unsigned>(at.port()));
        if (server.servesMetrics()) {
            const auto m = server.metricsEndpoint();
            const std::string mhost =
                m.address().is_v6() ? "[" + m.address().to_string() + "]" : m.address().to_string();
            std::printf("quendar-web: metrics on http://%s:%u/metrics\n", mhost.c_str(),
                        static_cast<unsigned>(m.port()));
        }
        std::fflush(stdout);
        quendar::web::tellSystemd("READY=1");
        io.run();
        std::fprintf(stderr, "quendar-web: stopped\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quendar-web: %s\n", e.what());
        return 1;
    }
    return 0;
}
