// The simulator program: reads its start switches, fixes the floating-point
// mode and configuration, and runs the start mode; returns its exit code.
#include <xmmintrin.h>

#include <exception>
#include <new>

#include "kernel/OsException.h"
#include "kernel/QuorvaneException.h"
#include "program/ConfigLocation.h"
#include "program/DebuggerWait.h"
#include "program/SimMessageHandler.h"
#include "program/StartMode.h"
#include "program/Startup.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/FpuReset.h"
#include "platform/support/MemoryException.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/QzException.h"

namespace {
// Flush-to-zero and denormals-are-zero bits of the SSE control register.
constexpr unsigned kFlushDenormals = 0x8040;
constexpr int kExceptionExitCode = 3;
} // namespace

int main(int argc, char** argv) {
  _mm_setcsr(_mm_getcsr() | kFlushDenormals);
  sp_ResetFpu();
  // Every message of the process goes through the handler of the message mode.
  const YRef<MessageHandler> messages = getDefaultMessageHandler();
  sp_SetDefaultMessageHandler(messages.get());

  const ArgSwitch guiSwitch(argc, argv, "gui", 1);
  const ArgSwitch configSwitch(argc, argv, "config", 1);
  const ArgSwitch displaySwitch(argc, argv, "display", 1);
  const ArgSwitch pauseSwitch(argc, argv, "k", 0);
  const ArgSwitch debuggerSwitch(argc, argv, "waitfordebugger", 0);
  if (debuggerSwitch)
    waitForDebugger();

  const int gui = guiValueFromSwitch(guiSwitch.present(), guiSwitch[0].c_str());
  const bool pauseAtEnd = pauseSwitch && gui < 0;
  applyStartupConfigLocation(configSwitch.present(), configSwitch[0], gui);

  int exitCode = 0;
  {
    OsExceptionTranslatorScope translator;
    try {
      exitCode = runStartup(gui, pauseAtEnd, argc, argv);
    } catch (const QuorvaneException& e) {
      qz_printf("%s\n", e.what());
      exitCode = kExceptionExitCode;
    } catch (const QzException& e) {
      qz_printf("%s\n", e.what());
      exitCode = kExceptionExitCode;
    } catch (const MemoryException& e) {
      qz_printf("%s\n", e.what());
      exitCode = kExceptionExitCode;
    } catch (const std::bad_alloc&) {
      qz_printf("*** Fatal error, out of memory ***\n");
      exitCode = kExceptionExitCode;
    } catch (const std::exception& e) {
      qz_printf("*** Fatal error: %s ***\n", e.what());
      exitCode = kExceptionExitCode;
    } catch (...) {
      exitCode = kExceptionExitCode;
    }
  }
  sp_SetDefaultMessageHandler(nullptr);
  return exitCode;
}
