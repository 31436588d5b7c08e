// The one handler of the ending signals and its list of clean-ups.
#include "platform/support/EndingSignals.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace {

constexpr int kMostCleanUps = 8;
std::atomic<void (*)()> cleanUps[kMostCleanUps];
static_assert(std::atomic<void (*)()>::is_always_lock_free);

void cleanUpAndEnd(int signal) {
  for (std::atomic<void (*)()>& entry : cleanUps)
    if (void (*cleanup)() = entry.load())
      cleanup();
  // The default action is back (SA_RESETHAND): the signal, raised again,
  // ends the process as it would have when this handler returns.
  raise(signal);
}

} // namespace

void sp_CleanUpOnEndingSignals(void (*cleanup)()) {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
          current.sa_handler != SIG_DFL)
        continue;
      struct sigaction action {};
      action.sa_handler = cleanUpAndEnd;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      sigaction(signal, &action, nullptr);
    }
  });
  for (std::atomic<void (*)()>& entry : cleanUps) {
    void (*expected)() = nullptr;
    if (entry.load() == cleanup || entry.compare_exchange_strong(expected, cleanup))
      return;
  }
}
