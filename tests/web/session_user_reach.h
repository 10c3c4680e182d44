// What the gateway's sessions must reach, made reachable. Started by the
// tests as root, the gateway runs its sessions as nobody, and a build under
// a folder only root may enter (a clone under /root, or in a folder of mode
// 0700) is out of nobody's reach: the gateway rightly refuses to start. The
// tests then hand it copies, in a folder of their own that every user may
// enter, of what the sessions' user opens.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace quendar::web {

// Why the gateway cannot be started as the tests start it, said as the
// reason of a skip; empty when it can.
inline std::string missingSessionUser() {
    if (::geteuid() == 0 && ::getpwnam("nobody") == nullptr) return "there is no user nobody to run the sessions as";
    return "";
}

// The files a gateway started by a test hands its sessions. As root they
// are copies in a folder of mode 0755 under /tmp, removed with this;
// otherwise the files themselves, which the test's own user reaches.
class ReachableCopies {
public:
    ReachableCopies() {
        if (::geteuid() != 0) return;
        char pattern[] = "/tmp/quendar-web-reach-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "cannot make a folder for the sessions' files under /tmp";
            return;
        }
        folder = pattern;
        ::chmod(folder.c_str(), 0755);
    }
    ~ReachableCopies() {
        if (folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ReachableCopies(const ReachableCopies&) = delete;
    ReachableCopies& operator=(const ReachableCopies&) = delete;

    // `path` (a file or a folder with what it holds), or its copy of the
    // same name that every user may read, and run or search where the
    // original may be run or searched.
    std::string of(const std::string& path) const {
        namespace fs = std::filesystem;
        if (folder.empty()) return path;
        const fs::path copy = fs::path(folder) / fs::path(path).filename();
        std::error_code failed;
        if (!fs::exists(copy)) fs::copy(path, copy, fs::copy_options::recursive, failed);
        if (failed) {
            ADD_FAILURE() << "cannot copy " << path << " where every user may reach it: " << failed.message();
            return path;
        }
        openToAll(copy);
        if (fs::is_directory(copy))
            for (const auto& entry : fs::recursive_directory_iterator(copy)) openToAll(entry.path());
        return copy.string();
    }

private:
    static void openToAll(const std::filesystem::path& path) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        const auto status = fs::symlink_status(path, ignored);
        if (fs::is_symlink(status)) return;
        auto add = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        if (fs::is_directory(status) || (status.permissions() & fs::perms::owner_exec) != fs::perms::none)
            add |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        fs::permissions(path, add, fs::perm_options::add, ignored);
    }

    std::string folder;  // empty when the originals are handed over
};

}  // namespace quendar::web
