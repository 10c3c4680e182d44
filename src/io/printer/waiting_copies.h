// The copies of one printer file that were gathered while another copy held
// the file's lock and ended before it let go: a thread of their own waits
// for the lock in the kernel and appends them, one whole copy after the
// other in the order they ended, while the program goes on.
#pragma once

#include <memory>
#include <string>

#include "io/file_descriptor.h"

namespace quendar {

// Appends everything `gathered` holds to `file` in one write where it can,
// so that it lands whole after what the file holds even while another copy
// writes into the file; the private file gives up its space first (so that
// the copy needs room on the disk only once). Returns 0, or the errno of
// the failure.
int appendWhole(int gathered, int file);

// True when `fd` is still the file that `path` names (it was not moved away
// or deleted since it was opened).
bool stillAtPath(int fd, const std::string& path);

class WaitingCopies {
public:
    explicit WaitingCopies(std::string path);
    ~WaitingCopies();
    WaitingCopies(const WaitingCopies&) = delete;
    WaitingCopies& operator=(const WaitingCopies&) = delete;

    // Whether no copy is waiting (one being appended counts as waiting).
    bool empty() const;
    // Queues a gathered copy behind those already waiting.
    void add(FileDescriptor gathered);
    // The errno of the first append or lock that failed since the last
    // call (0 when none did). The copies not appended stay queued.
    int takeFailure();
    // Returns once no copy waits any more (the tests' way to know).
    void awaitAppended() const;
    // The program is ending: every waiting copy is appended now, then
    // `last` (the copy cut short, if any), under the lock where it is free
    // and without it where another copy still holds it, so that nothing
    // printed is lost and the end waits for nothing (only for an append
    // already under way). Raises nothing.
    void appendNow(FileDescriptor last = {});

    // The queue, shared with the appending thread.
    struct State;

private:
    std::shared_ptr<State> state;
};

}  // namespace quendar
