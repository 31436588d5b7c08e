// SIGINT handling: the handler only sets one flag. The flag is a lock-free
// atomic so that it is safe both in the handler and between parallel runs,
// each of which takes it from its own thread.
#include "platform/support/InterruptSignal.h"

#include <atomic>
#include <csignal>

namespace {
std::atomic<int> interruptFlag{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onInterruptSignal(int) { interruptFlag.store(1, std::memory_order_relaxed); }
} // namespace

void sp_InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool takeInterruptFlag() {
  return interruptFlag.exchange(0, std::memory_order_relaxed) != 0;
}
