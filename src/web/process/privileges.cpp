// Choosing the server's user and becoming it.
#include "web/process/privileges.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "io/file_descriptor.h"
#include "io/fs/folder_listing.h"

namespace quendar::web {

// Decides only, and changes nothing itself: the account comes through `lookUp`, and at most one of
// the two fields is filled. Both stay empty when the server simply goes on as it is, for instance
// when a non-root user names itself.
UserChoice chooseUser(uid_t effective, const std::string& requested, const UserLookUp& lookUp) {
    UserChoice choice;
    if (requested.empty()) {
        if (effective == 0)
            choice.refusal =
                "started as root, every session's quendar would run as root: name an unprivileged user "
                "with --user NAME (for example --user nobody)";
        return choice;
    }
    const auto account = lookUp(requested);
    if (!account) {
        choice.refusal = "--user " + requested + ": no such user";
    } else if (account->uid == 0) {
        // Judged by uid, not by name, so an account called otherwise but holding uid 0 is refused
        // too.
        choice.refusal = "--user " + requested + ": that is root; name an unprivileged user";
    } else if (effective == 0) {
        choice.switchTo = account;
    } else if (account->uid != effective) {
        choice.refusal = "--user " + requested + ": only root can run as another user (this is user " +
                         std::to_string(effective) + ")";
    }
    return choice;
}

std::optional<UserAccount> lookUpUser(const std::string& name) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no size, hence the fallback.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit: from 16384 bytes the buffer doubles up to 1 MiB, then
    // the search gives up. Any error leaves `found` null, so it reads as an unknown user.
    while (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr) return std::nullopt;
    // The entry's strings point into `buffer`, so the name is copied out before that goes.
    return UserAccount{found->pw_name, found->pw_uid, found->pw_gid};
}

void handOverFolder(const std::string& folder, const UserAccount& account) {
    // All later steps go through this descriptor, so they stay with the same folder even if its
    // path is renamed meanwhile.
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) throw std::system_error(errno, std::generic_category(), "open " + folder);
    if (::fchown(dir.get(), account.uid, account.gid) != 0)
        throw std::system_error(errno, std::generic_category(), "chown " + folder);
    const FolderListing listing = listFolder(dir.get());
    if (listing.error != 0) throw std::system_error(listing.error, std::generic_category(), "list " + folder);
    int failed = 0;
    std::string failedName;
    for (const std::string& name : listing.names) {
        // A symbolic link is itself handed over, not its target. One failure does not stop the
        // rest; the first is thrown at the end.
        if (::fchownat(dir.get(), name.c_str(), account.uid, account.gid, AT_SYMLINK_NOFOLLOW) != 0 && !failed) {
            failed = errno;
            failedName = name;
        }
    }
    if (failed) throw std::system_error(failed, std::generic_category(), "chown " + folder + "/" + failedName);
}

std::optional<std::size_t> firstLackedBy(const UserAccount& account, const std::vector<Need>& needs) {
    // The exit status carries the answer back: 0 for nothing lacking, index + 1 for a lack, 255
    // for a failed switch. `needs` must therefore stay below 255 entries.
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        int status = 0;
        try {
            // access() checks the real user, which the switch changes along with the effective
            // one.
            becomeUser(account);
            for (std::size_t i = 0; i < needs.size() && status == 0; ++i)
                if (::access(needs[i].path.c_str(), needs[i].mode) != 0) status = static_cast<int>(i) + 1;
        } catch (...) {
            // No exception may leave the child, or it would run on in the caller's code as a
            // second server.
            status = 255;
        }
        ::_exit(status);
    }
    int raw = 0;
    while (::waitpid(child, &raw, 0) < 0)
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) == 255)
        throw std::system_error(EPERM, std::generic_category(), "cannot try the switch to user " + account.name);
    if (WEXITSTATUS(raw) == 0) return std::nullopt;
    // Status 3, say, means that `needs[2]` is lacking.
    return static_cast<std::size_t>(WEXITSTATUS(raw) - 1);
}

void becomeUser(const UserAccount& account) {
    // Groups go first and the user last: once setuid has given up root, the other two calls would
    // be refused.
    if (::initgroups(account.name.c_str(), account.gid) != 0)
        throw std::system_error(errno, std::generic_category(), "initgroups " + account.name);
    if (::setgid(account.gid) != 0) throw std::system_error(errno, std::generic_category(), "setgid");
    if (::setuid(account.uid) != 0) throw std::system_error(errno, std::generic_category(), "setuid");
    if (::getuid() != account.uid || ::geteuid() != account.uid || ::getgid() != account.gid ||
        ::getegid() != account.gid)
        throw std::system_error(EPERM, std::generic_category(), "the switch to user " + account.name + " did not hold");
    // Tries to take root back, which must fail; this also catches a saved user ID still at 0,
    // which the checks above do not see.
    if (account.uid != 0 && ::setuid(0) == 0)
        throw std::system_error(EPERM, std::generic_category(), "root is still within reach after the switch");
}

}  // namespace quendar::web
