// Whether the user the gateway's sessions run as, when the tests run as
// root, may reach what a test hands the gateway. A build under a folder
// only root may enter (such as /root) leaves nobody unable to start the
// program, and the gateway rightly refuses to start.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace quendar::web {

// Empty when the tests do not run as root or `nobody` may reach (search or
// run) each of `paths`; else why not, said as the reason of a skip.
inline std::string unreachableBySessionUser(const std::vector<std::string>& paths) {
    if (::geteuid() != 0) return "";
    const passwd* entry = ::getpwnam("nobody");
    if (!entry) return "there is no user nobody to run the sessions as";
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    for (const auto& path : paths) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool reached = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
                                 ::access(path.c_str(), X_OK) == 0;
            ::_exit(reached ? 0 : 1);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "user nobody, who runs the sessions when the tests run as root, cannot reach " + path +
                   " (build in a folder every user may enter)";
    }
    return "";
}

}  // namespace quendar::web
