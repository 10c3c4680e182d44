// The timed file lock: a stop signal breaks off a wait for another holder at
// once, even where its handler asks the kernel to restart what it broke.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "io/printer/file_lock.h"
#include "support/temp_dir.h"

namespace quendar {
namespace {

std::atomic<bool> stopAsked{false};
void askStop(int) { stopAsked = true; }

struct Stopped {};

TEST(FileLock, AStopSignalEndsTheWaitForAnotherHolder) {
    quendar::testing::TempDir dir;
    const std::string path = (dir.path / "PRINTER.TXT").string();
    const int holder = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    const int waiter = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(holder, 0);
    ASSERT_GE(waiter, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The program's own handlers restart what a signal breaks off.
    struct sigaction stop {};
    stop.sa_handler = askStop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGTERM, &stop, &previous);
    stopAsked = false;

    // SIGTERM at this thread until the wait is over: one of them reaches it
    // while flock sleeps.
    const pthread_t waiting = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done) {
            ::pthread_kill(waiting, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    // A limit far beyond the test's run: only the stop signal can end it.
    const auto start = std::chrono::steady_clock::now();
    bool threw = false;
    try {
        lockExclusiveWithin(waiter, 600'000, [] {
            if (stopAsked) throw Stopped{};
        });
    } catch (const Stopped&) {
        threw = true;
    }
    done = true;
    sender.join();
    // The stop signal has its restarting handler back.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    ::sigaction(SIGTERM, &previous, nullptr);

    EXPECT_TRUE(threw);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(now.sa_handler, &askStop);
    EXPECT_TRUE(now.sa_flags & SA_RESTART);
    ::close(waiter);
    ::close(holder);
}

TEST(FileLock, TakenAtOnceWhenFreeAndTimedOutWhenHeld) {
    quendar::testing::TempDir dir;
    const std::string path = (dir.path / "PRINTER.TXT").string();
    const int first = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    const int second = ::open(path.c_str(), O_WRONLY);
    EXPECT_EQ(lockExclusiveWithin(first, 0), LockResult::Locked);
    EXPECT_EQ(lockExclusiveWithin(second, 0), LockResult::TimedOut);
    EXPECT_EQ(lockExclusiveWithin(second, 20), LockResult::TimedOut);
    ::close(first);
    EXPECT_EQ(lockExclusiveWithin(second, 20), LockResult::Locked);
    ::close(second);
}

}  // namespace
}  // namespace quendar
