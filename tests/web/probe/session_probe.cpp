// Stands in for quendar in the gateway's tests: says on its terminal which
// descriptors it was given, who it runs as, whether the terminal is its
// controlling one, which signals it was started with blocked or ignored,
// its terminal's name and its printer file; then, until the terminal goes,
// tries each "read PATH" or "write PATH" typed to it and says whether the
// file could be opened so, and each "fill N" (N bytes appended to its
// printer file) and says how that went.
#include <dirent.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>

// A mask line of /proc/self/status ("SigBlk", "SigIgn"), in hexadecimal.
std::string signalMask(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    return "?";
}

int main(int argc, char** argv) {
    std::string printer = "-";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--printer") == 0) printer = argv[i + 1];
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
    const char* terminal = ::ttyname(STDIN_FILENO);
    std::printf("probe fds=%s uid=%u tty=%s blocked=%s ignored=%s cwd=%s terminal=%s printer=%s end\n", fds.c_str(),
                static_cast<unsigned>(::getuid()), controlling ? "yes" : "no", signalMask("SigBlk").c_str(),
                signalMask("SigIgn").c_str(), folder, terminal ? terminal : "-", printer.c_str());
    std::fflush(stdout);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
        const auto space = command.find(' ');
        if (space == std::string::npos) continue;
        const std::string how = command.substr(0, space);
        const std::string path = command.substr(space + 1);
        if (how == "fill") {
            const std::string bytes(std::stoul(path), 'x');
            const int fd = ::open(printer.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const ssize_t n = fd < 0 ? -1 : ::write(fd, bytes.data(), bytes.size());
            const int error = errno;
            if (fd >= 0) ::close(fd);
            std::printf("answer fill %s %s.\n", path.c_str(),
                        n == static_cast<ssize_t>(bytes.size()) ? "written"
                        : n >= 0                                ? "cut short"
                                                                : std::strerror(error));
            std::fflush(stdout);
            continue;
        }
        if (how != "read" && how != "write") continue;
        const int fd = ::open(path.c_str(), (how == "read" ? O_RDONLY : O_WRONLY) | O_NOCTTY | O_CLOEXEC);
        const int error = errno;
        if (fd >= 0) ::close(fd);
        std::printf("answer %s %s %s.\n", how.c_str(), path.c_str(), fd >= 0 ? "opened" : std::strerror(error));
        std::fflush(stdout);
    }
    return 0;
}
