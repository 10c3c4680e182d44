// The built quendar-web and its users and folders: the user its sessions
// run as, the work folders it refuses, the command lines it refuses for
// their users, and the folders of earlier runs it removes.
#include "server_process.h"

namespace quendar::web {
namespace {

using namespace server_process;

TEST(ServerProcessTest, SessionsRunAsTheUserNamed) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    if (!runningAsRoot()) GTEST_SKIP() << "switching users needs root";
    TempFolder work;
    ASSERT_EQ(::chmod(work.path.c_str(), 01777), 0);  // as /tmp is: its user removes the server's folder
    ServerProcess server({"--work", work.path});
    ASSERT_NE(server.port, 0) << server.log();
    const std::string status = fileText("/proc/" + std::to_string(server.pid) + "/status");
    const std::string nobody = std::to_string(uidOf("nobody"));
    EXPECT_NE(status.find("\nUid:\t" + nobody + "\t" + nobody + "\t" + nobody + "\t" + nobody), std::string::npos)
        << status;
    Page page(server.port);
    EXPECT_EQ(field(page.readUntil(" end"), "uid"), nobody);
    for (const auto& entry : fs::directory_iterator(work.path)) {
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, uidOf("nobody")) << entry.path();
    }
}

// Started as root, the server makes its folder in --work and hands it to its
// user, who removes it as the server stops: a --work that user may not
// write (or not even enter) is refused at start, and nothing is left there.
TEST(ServerProcessTest, AWorkFolderTheUserCannotWriteIsRefusedAtStart) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    if (!runningAsRoot()) GTEST_SKIP() << "switching users needs root";
    for (const mode_t mode : {0700, 0755, 0555}) {
        SCOPED_TRACE(mode);
        TempFolder work;
        ASSERT_EQ(::chmod(work.path.c_str(), mode), 0);
        ServerProcess server({"--work", work.path});
        EXPECT_EQ(server.port, 0);
        EXPECT_EQ(server.stop(), 2);
        EXPECT_NE(server.log().find("--work " + work.path + ": user nobody may not write there"), std::string::npos)
            << server.log();
        EXPECT_TRUE(fs::is_empty(work.path)) << "nothing of the server is left there";
    }
}

TEST(ServerProcessTest, RootWithoutAUserAndOtherUsersAreRefused) {
    TempFolder database;
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    std::vector<Case> cases{{{"--user", "no-such-user-here"}, "no such user"}, {{"--user", "root"}, "that is root"}};
    if (runningAsRoot()) cases.push_back({{}, "--user NAME"});
    else if (const std::string other = anotherUser(); !other.empty()) cases.push_back({{"--user", other}, "only root"});
    for (const Case& c : cases) {
        std::vector<std::string> all{QUENDAR_WEB_BINARY, "--listen", "127.0.0.1:0", "--database", database.path};
        all.insert(all.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int err[2];
        ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
        FileDescriptor reading(err[0]);
        FileDescriptor writing(err[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, writing.get(), STDERR_FILENO);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        writing.reset();
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(reading.get(), buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

TEST(ServerProcessTest, FoldersOfEarlierRunsGoAndNothingElse) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    TempFolder work;
    ASSERT_EQ(::chmod(work.path.c_str(), 01777), 0);  // as /tmp is: its user removes the server's folder
    TempFolder outside;
    const uid_t owner = sessionUser();
    std::ofstream(outside.path + "/keep") << "not the server's\n";
    auto folder = [&](const std::string& name, bool marked) {
        const std::string path = work.path + "/" + name;
        fs::create_directory(path);
        if (marked) std::ofstream(path + "/.quendar-web-run") << "quendar-web work folder\n";
        if (::chown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0) ADD_FAILURE() << path;
        if (marked) (void)!::chown((path + "/.quendar-web-run").c_str(), owner, static_cast<gid_t>(-1));
        return path;
    };
    // An earlier run killed outright: its sessions' files, and a link out.
    const std::string stale = folder("quendar-web-Ab3dE9", true);
    fs::create_directories(stale + "/session-1");
    std::ofstream(stale + "/session-1/notes") << "left\n";
    fs::create_symlink(outside.path, stale + "/session-1/out");
    const std::string unmarked = folder("quendar-web-unmark", false);
    const std::string foreign = folder("other-folder", true);
    // A run still going holds its marker's lock.
    const std::string live = folder("quendar-web-LiveXx", true);
    FileDescriptor held(::open((live + "/.quendar-web-run").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    // A link in place of a folder, to a marked folder elsewhere.
    const std::string target = folder("elsewhere", true);
    fs::rename(target, outside.path + "/elsewhere");
    fs::create_directory_symlink(outside.path + "/elsewhere", work.path + "/quendar-web-LinkXx");
    std::vector<std::string> kept{unmarked,
                                  foreign,
                                  live,
                                  work.path + "/quendar-web-LinkXx",
                                  outside.path + "/elsewhere/.quendar-web-run",
                                  outside.path + "/keep"};
    if (runningAsRoot()) {
        // Another user's folder, marked and unlocked.
        const std::string theirs = folder("quendar-web-Theirs", true);
        ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
        kept.push_back(theirs);
    }

    ServerProcess server({"--work", work.path});
    ASSERT_NE(server.port, 0) << server.log();
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale))) << server.log();
    for (const std::string& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_NE(server.log().find("removed 1 work folder left by an earlier run"), std::string::npos) << server.log();
}

}  // namespace
}  // namespace quendar::web
