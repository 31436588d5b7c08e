// SIGINT handling: the handler only sets one flag.
#include "platform/kelvar/InterruptSignal.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t interruptFlag = 0;

void onInterruptSignal(int) { interruptFlag = 1; }
} // namespace

void sp_InstallInterruptHandler() {
  // The braces zero sa_flags, so SA_RESTART is off and a blocking call may return with EINTR.
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool takeInterruptFlag() {
  // Several signals before one call count as a single interrupt.
  const bool raised = interruptFlag != 0;
  interruptFlag = 0;
  return raised;
}
