// Landlock rule sets for sessions' programs, by raw system calls.
#include "web/process/confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace quendar::web {

namespace {

constexpr std::uint64_t executeRight = LANDLOCK_ACCESS_FS_EXECUTE;
constexpr std::uint64_t readRights = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// Everything done to files but making devices.
constexpr std::uint64_t writeRights =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
    LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE;
// The rights a rule on a file, not a folder, may carry.
constexpr std::uint64_t fileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                     LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

// The first version's rights: bits 0 to 12.
constexpr std::uint64_t firstRights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;

// Whether `inner` is `outer` or lies beneath it (both whole and normal).
bool beneath(const std::string& inner, const std::string& outer) {
    if (outer == "/") return true;
    return inner == outer || (inner.starts_with(outer) && inner[outer.size()] == '/');
}

}  // namespace

int landlockVersion() {
    static const int version = [] {
        const long v = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        return v > 0 ? static_cast<int>(v) : 0;
    }();
    return version;
}

std::uint64_t handledRights(int version) {
    if (version <= 0) return 0;
    std::uint64_t rights = firstRights;
    if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

std::uint64_t grantedRights(Reach reach, bool folder, int version) {
    std::uint64_t rights = readRights;
    if (reach == Reach::Run) rights |= executeRight;
    if (reach == Reach::Write) rights |= writeRights;
    if (!folder) rights &= fileRights;
    return rights & handledRights(version);
}

std::vector<PathReach> sessionReach(const std::string& program, const std::string& database, const std::string& folder,
                                    const std::string& printerFile) {
    namespace fs = std::filesystem;
    std::vector<PathReach> paths;
    // The system's programs and libraries, its settings (the dynamic
    // loader's cache, the terminal descriptions) and /proc, whose files of
    // other processes Landlock keeps apart on its own.
    for (const char* system : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"})
        paths.push_back({system, Reach::Run});
    for (const char* read : {"/etc", "/proc", "/dev/urandom", "/dev/random", "/dev/zero"})
        paths.push_back({read, Reach::Read});
    paths.push_back({"/dev/null", Reach::Write});
    paths.push_back({"/dev/tty", Reach::Write});  // the program's own terminal, by that name
    paths.push_back({fs::path(program).parent_path().string(), Reach::Run});
    paths.push_back({database, Reach::Read});
    paths.push_back({folder, Reach::Write});
    paths.push_back({printerFile, Reach::Write});
    return paths;
}

FileDescriptor makeRuleSet(const std::vector<PathReach>& paths) {
    const int version = landlockVersion();
    if (version == 0) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr,
                         "quendar-web: this kernel offers no Landlock: sessions' programs are not kept from "
                         "each other's files by more than their user\n");
        told = true;
        return {};
    }
    // A session folder inside a folder every program may read is open to
    // the other sessions: said once, as the operator can move it.
    static bool toldShared = false;
    for (const PathReach& own : paths)
        for (const PathReach& shared : paths)
            if (!toldShared && own.reach == Reach::Write && shared.reach != Reach::Write &&
                beneath(own.path, shared.path)) {
                std::fprintf(stderr, "quendar-web: %s lies in %s, which every session's program may read\n",
                             own.path.c_str(), shared.path.c_str());
                toldShared = true;
            }
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handledRights(version);
    FileDescriptor rules(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
    if (!rules) throw std::system_error(errno, std::generic_category(), "landlock_create_ruleset");
    for (const PathReach& path : paths) {
        const FileDescriptor at(::open(path.path.c_str(), O_PATH | O_CLOEXEC));
        if (!at && (errno == ENOENT || errno == ENOTDIR)) continue;
        if (!at) throw std::system_error(errno, std::generic_category(), "open " + path.path);
        struct stat info {};
        if (::fstat(at.get(), &info) != 0) throw std::system_error(errno, std::generic_category(), "stat " + path.path);
        landlock_path_beneath_attr rule{};
        rule.allowed_access = grantedRights(path.reach, S_ISDIR(info.st_mode), version);
        rule.parent_fd = at.get();
        if (::syscall(SYS_landlock_add_rule, rules.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
            throw std::system_error(errno, std::generic_category(), "landlock_add_rule " + path.path);
    }
    return rules;
}

}  // namespace quendar::web
