// Files and folders removed off the caller's thread. Removing a folder may
// wait on the disk: done in an event loop, it would hold up everything else
// the loop serves. A few threads of the remover's own do the removals; they
// sleep while there is nothing to do. A removal that fails because the
// process has no descriptor left (EMFILE, ENFILE) is tried again later, each
// time after a longer pause: the threads then sleep until the next try is
// due, and only while such a try is pending.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendar {

// The pauses before the tries after the first: `first`, then twice as long
// each time, never longer than `longest`.
struct RetryDelays {
    std::chrono::milliseconds first{100};
    std::chrono::milliseconds longest{10'000};
};

// The pause before try `retry` (1 for the first try again).
std::chrono::milliseconds retryDelay(const RetryDelays& delays, int retry);

// Whether a failure is the descriptor limit, which passes as descriptors are closed.
bool failedAtDescriptorLimit(int error);

class BackgroundRemover {
public:
    // Removes one path (and all under it): 0, or the errno value of the failure.
    using Removal = std::function<int(const std::string& path)>;
    // Told of each path that could not be removed, with the errno value.
    using FailureReport = std::function<void(const std::string& path, int error)>;

    // Removes with `threads` threads, started with the first removal, by
    // `remove` (removeTree when empty).
    BackgroundRemover(std::size_t threads, FailureReport report, RetryDelays delays = {}, Removal remove = {});
    // Stops as stop() does.
    ~BackgroundRemover();
    BackgroundRemover(const BackgroundRemover&) = delete;
    BackgroundRemover& operator=(const BackgroundRemover&) = delete;

    // Removes `paths` in their order, each on its own: one that cannot be
    // removed does not keep the next from going. After the stop they are
    // removed at once, on the caller's thread.
    void add(std::vector<std::string> paths);

    // Waits until every path given so far is removed or has been reported.
    void drain();

    // Does what is left (a try that waits for its pause is made at once,
    // for the last time), then ends the threads.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::vector<std::string> paths;  // those not yet removed, in order
        int retries = 0;
        Clock::time_point due{};
    };

    void run();
    // Removes what it can of `job`; true when it must be tried again.
    bool work(Job& job, bool last);
    void schedule(Job job);
    bool idle() const { return ready.empty() && waiting.empty() && busy == 0; }

    const FailureReport report;
    const RetryDelays delays;
    const Removal remove;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::deque<Job> ready;
    std::vector<Job> waiting;  // to be tried again, by when they are due
    std::size_t busy = 0;
    bool stopping = false;
    const std::size_t threadCount;
    std::vector<std::thread> workers;
};

}  // namespace quendar
