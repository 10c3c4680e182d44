// Stands in for quendar in the gateway's tests: says on its terminal which
// descriptors it was given, who it runs as, whether the terminal is its
// controlling one and which signals it was started with blocked or ignored,
// then waits for the terminal to go.
#include <dirent.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// A mask line of /proc/self/status ("SigBlk", "SigIgn"), in hexadecimal.
std::string signalMask(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    return "?";
}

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
    std::printf("probe fds=%s uid=%u tty=%s blocked=%s ignored=%s cwd=%s end\n", fds.c_str(),
                static_cast<unsigned>(::getuid()), controlling ? "yes" : "no", signalMask("SigBlk").c_str(),
                signalMask("SigIgn").c_str(), folder);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
