// Stands in for quendar in the gateway's tests: says on its terminal which
// descriptors it was given, who it runs as and whether the terminal is its
// controlling one, then waits for the terminal to go.
#include <dirent.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    std::string fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 1;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (std::atoi(entry->d_name) == own) continue;
        if (!fds.empty()) fds += ",";
        fds += entry->d_name;
    }
    ::closedir(dir);
    const bool controlling = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() && ::getsid(0) == ::getpid();
    char folder[4096] = "";
    if (::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
    std::printf("probe fds=%s uid=%u tty=%s cwd=%s end\n", fds.c_str(), static_cast<unsigned>(::getuid()),
                controlling ? "yes" : "no", folder);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
