// The remover's threads: each takes the next job that is ready, and sleeps
// until one is added or (only while a retry is pending) until it is due.
#include "io/fs/background_remover.h"

#include <algorithm>
#include <cerrno>

#include "io/fs/remove_tree.h"

namespace quendar {

std::chrono::milliseconds retryDelay(const RetryDelays& delays, int retry) {
    std::chrono::milliseconds pause = delays.first;
    for (int k = 1; k < retry && pause < delays.longest; ++k) pause *= 2;
    return std::min(pause, delays.longest);
}

bool failedAtDescriptorLimit(int error) { return error == EMFILE || error == ENFILE; }

BackgroundRemover::BackgroundRemover(std::size_t threads, FailureReport failureReport, RetryDelays retryDelays,
                                     Removal removal)
    : report(std::move(failureReport)),
      delays(retryDelays),
      remove(removal ? std::move(removal) : Removal([](const std::string& path) { return removeTree(path); })),
      threadCount(std::max<std::size_t>(threads, 1)) {}

BackgroundRemover::~BackgroundRemover() { stop(); }

void BackgroundRemover::add(std::vector<std::string> paths) {
    Job job{std::move(paths), 0, {}};
    {
        std::lock_guard lock(mutex);
        if (!stopping) {
            // The threads start with the first removal, not before: a
            // process that forks at its start (to check what its user may
            // reach) then has no other thread, which could hold a lock the
            // child needs.
            if (workers.empty())
                for (std::size_t k = 0; k < threadCount; ++k) workers.emplace_back([this] { run(); });
            ready.push_back(std::move(job));
            wake.notify_one();
            return;
        }
    }
    work(job, true);
}

void BackgroundRemover::drain() {
    std::unique_lock lock(mutex);
    settled.wait(lock, [this] { return idle(); });
}

void BackgroundRemover::stop() {
    {
        std::lock_guard lock(mutex);
        if (stopping && workers.empty()) return;
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
    workers.clear();
}

bool BackgroundRemover::work(Job& job, bool last) {
    while (!job.paths.empty()) {
        const int failed = remove(job.paths.front());
        if (failed != 0 && failedAtDescriptorLimit(failed) && !last) return true;
        if (failed != 0 && report) report(job.paths.front(), failed);
        job.paths.erase(job.paths.begin());
    }
    return false;
}

void BackgroundRemover::schedule(Job job) {
    ++job.retries;
    job.due = Clock::now() + retryDelay(delays, job.retries);
    const auto at = std::upper_bound(waiting.begin(), waiting.end(), job.due,
                                     [](Clock::time_point due, const Job& other) { return due < other.due; });
    waiting.insert(at, std::move(job));
}

void BackgroundRemover::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        // Retries that are due (all of them once stopping) join the ready jobs.
        while (!waiting.empty() && (stopping || waiting.front().due <= Clock::now())) {
            ready.push_back(std::move(waiting.front()));
            waiting.erase(waiting.begin());
        }
        if (!ready.empty()) {
            Job job = std::move(ready.front());
            ready.pop_front();
            ++busy;
            const bool last = stopping;
            lock.unlock();
            const bool again = work(job, last);
            lock.lock();
            --busy;
            if (again) schedule(std::move(job));
            if (idle()) settled.notify_all();
            continue;
        }
        if (stopping && busy == 0) {
            wake.notify_all();  // the other threads see the end too
            return;
        }
        if (stopping) {
            wake.wait(lock);
        } else if (!waiting.empty()) {
            wake.wait_until(lock, waiting.front().due);
        } else {
            wake.wait(lock);
        }
    }
}

}  // namespace quendar
