// Telling the machine's limits apart from other failures of a start.
#include "web/process/start_failure.h"

#include "web/protocol/page_protocol.h"

#include <sys/resource.h>

#include <cerrno>
#include <new>

namespace quendar::web {

Limit limitMet(StartStep step, int error) {
    switch (error) {
        case EMFILE: return Limit::Descriptors;
        case ENFILE: return Limit::SystemFiles;
        case ENOMEM: return Limit::Memory;
        default: break;
    }
    switch (step) {
        case StartStep::Accept:
            // The socket buffers the kernel could not find.
            return error == ENOBUFS ? Limit::Memory : Limit::None;
        case StartStep::PseudoTerminal:
            // The pseudo-terminal multiplexer says ENOSPC when kernel.pty.max
            // terminals are open; the other failures of a grant or an unlock
            // mean the same: no terminal to be had.
            return Limit::PseudoTerminals;
        case StartStep::Spawn:
            // A clone refused for want of a process or thread slot.
            return error == EAGAIN ? Limit::Processes : Limit::None;
        case StartStep::Folder:
        case StartStep::Terminal:
        case StartStep::Confine: return Limit::None;
    }
    return Limit::None;
}

const char* limitName(Limit limit) {
    switch (limit) {
        case Limit::PseudoTerminals: return "pseudo-terminals (kernel.pty.max)";
        case Limit::Descriptors: return "descriptors (RLIMIT_NOFILE)";
        case Limit::SystemFiles: return "descriptors (fs.file-max)";
        case Limit::Processes: return "processes";
        case Limit::Memory: return "memory";
        case Limit::None: break;
    }
    return "none";
}

StartFailure describeStartFailure(std::exception_ptr thrown) {
    StartFailure failure;
    std::string cause;
    try {
        std::rethrow_exception(thrown);
    } catch (const StartError& e) {
        failure.limit = limitMet(e.step, e.code().value());
        cause = e.what();
    } catch (const std::bad_alloc&) {
        failure.limit = Limit::Memory;
    } catch (const std::system_error& e) {
        // Outside the steps (the event loop's own calls): only the plain
        // limits of any call are told apart.
        const int error =
            e.code().category() == std::generic_category() || e.code().category() == std::system_category()
                ? e.code().value()
                : 0;
        failure.limit =
            error == EMFILE || error == ENFILE || error == ENOMEM ? limitMet(StartStep::Folder, error) : Limit::None;
        cause = e.what();
    } catch (const std::exception& e) {
        cause = e.what();
    } catch (...) {
        cause = "unknown failure";
    }
    if (failure.limit != Limit::None) {
        failure.pageMessage = fullMessage();
        failure.logLine = std::string("limit met: ") + limitName(failure.limit);
    } else {
        failure.pageMessage = endedMessage(EndReason::Failed);
        failure.logLine = "quendar-web: cannot start a session: " + cause;
    }
    return failure;
}

unsigned long long raiseDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    return files.rlim_cur;
}

}  // namespace quendar::web
