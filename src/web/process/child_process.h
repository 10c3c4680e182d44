// Starting quendar in a pseudo-terminal of its own, and reaping it once it
// has been told to go.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "io/file_descriptor.h"
#include "web/process/confinement.h"
#include "web/process/start_failure.h"

namespace quendar::web {

inline constexpr unsigned short terminalRows = 25;
inline constexpr unsigned short terminalColumns = 80;

struct ChildSpec {
    std::string program;
    std::vector<std::string> arguments;    // after the program name
    std::string folder;                    // its current folder
    std::vector<std::string> environment;  // the whole environment, NAME=VALUE
    // What the program may open besides its terminal, where the kernel
    // can hold it to that; empty: it is not confined.
    std::vector<PathReach> reach;
    // The largest file it may write (RLIMIT_FSIZE; a write past it fails
    // with EFBIG, SIGXFSZ being ignored); 0: as the server's.
    std::uint64_t maxFileBytes = 0;
};

struct PtyChild {
    pid_t pid = -1;
    FileDescriptor master;  // non-blocking, close-on-exec
};

// Starts `child.program` as the leader of a new session whose controlling
// terminal is a fresh pseudo-terminal of 80 x 25. The child is made the way
// vfork makes one (it shares the server's memory until it has exec'd, so
// nothing is copied) and takes a descriptor table of its own that holds the
// server's standard three alone; every descriptor the server holds is
// close-on-exec from its creation as well. Given a reach, the child enters
// its Landlock rule set (with no new privileges) before anything else, so
// the program can open nothing else. The program gets its terminal and
// nothing else, and no step looks at the server's other descriptors: a start
// costs the same with ten sessions open or ten thousand. Throws StartError
// naming the step that failed (a terminal, the folder, the process, or the
// program itself, such as a missing file).
PtyChild startInPty(const ChildSpec& child);

// Marks every descriptor above standard error close-on-exec: those this
// process was started with are kept for its own use but never reach a
// program it starts. Done once at start, so no start needs a closing loop.
void keepInheritedDescriptorsFromChildren();

// Waits for the children that were sent away, so that none is left a zombie,
// and kills those that do not go within a grace time. Everything runs on the
// event loop: SIGCHLD wakes it, no polling.
class Reaper {
public:
    Reaper(boost::asio::io_context& io, std::chrono::milliseconds grace);

    // Sends SIGHUP to the child's process group and takes over waiting for it.
    void hangUp(pid_t pid);

    std::size_t pending() const { return children.size(); }

    // Called whenever the last pending child has been reaped.
    std::function<void()> onIdle;

    // Stops listening for SIGCHLD (once nothing is pending).
    void close();

private:
    void listen();
    void reapExited();

    boost::asio::io_context& io;
    boost::asio::signal_set childSignal;
    std::chrono::milliseconds grace;
    std::map<pid_t, std::unique_ptr<boost::asio::steady_timer>> children;
};

}  // namespace quendar::web
