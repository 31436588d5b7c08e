// The running Qt application, and loading the event-loop module.
#include "program/QtApplication.h"

#include "program/ProgramModules.h"

namespace {
const QtApplication* running = nullptr;
} // namespace

const QtApplication* runningQtApplication() { return running; }

void setRunningQtApplication(const QtApplication* application) { running = application; }

const QtApplication& loadEventLoopModule() {
  using Entry = const QtApplication* (*)();
  return *reinterpret_cast<Entry>(programModuleEntry("simloop.so", "simloop_Module", "event loop"))();
}
