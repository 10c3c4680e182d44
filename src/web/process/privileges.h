// The user the server and every session's quendar run as. Started as root,
// the server must be told an unprivileged user with --user: it binds its
// listener and makes its work folder as root, hands the folder to that
// user, then becomes the user for good (groups, group and user, each
// checked). Started as anyone else, it stays who it is.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quendar::web {

struct UserAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// What the server does about its user: switch to `switchTo`, stay as it is,
// or refuse to run (`refusal` says why, for stderr; exit status 2).
struct UserChoice {
    std::optional<UserAccount> switchTo;
    std::string refusal;
};

using UserLookUp = std::function<std::optional<UserAccount>(const std::string& name)>;

// The choice for a server whose effective user is `effective`, given
// --user `requested` (empty when absent).
UserChoice chooseUser(uid_t effective, const std::string& requested, const UserLookUp& lookUp);

// The account of `name` from the system's user database.
std::optional<UserAccount> lookUpUser(const std::string& name);

// Gives `folder` and what lies directly in it to `account`.
void handOverFolder(const std::string& folder, const UserAccount& account);

// A path and the access(2) mode the account needs on it.
struct Need {
    std::string path;
    int mode = 0;
};

// The first of `needs` that `account` lacks (its index), or nothing: tried
// in a child process that becomes the account, so that a lack is found
// while this process can still clean up as root. Call it only while this
// process has a single thread.
std::optional<std::size_t> firstLackedBy(const UserAccount& account, const std::vector<Need>& needs);

// Becomes `account` for good: its supplementary groups, its group and its
// user, each checked, and root out of reach. Throws std::system_error.
void becomeUser(const UserAccount& account);

}  // namespace quendar::web
