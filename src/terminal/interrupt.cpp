// The flags behind the interrupt key and stop requests.
#include "terminal/interrupt.h"

#include <atomic>

namespace quendar {

namespace {
std::atomic<bool> pendingBreakFlag{false};
std::atomic<int> terminateSignal{0};
}  // namespace

void setPendingBreak() { pendingBreakFlag.store(true); }
bool takePendingBreak() { return pendingBreakFlag.exchange(false); }
bool breakPending() { return pendingBreakFlag.load(); }

void setTerminateRequest(int signal) { terminateSignal.store(signal); }
int terminateRequest() { return terminateSignal.load(); }

}  // namespace quendar
