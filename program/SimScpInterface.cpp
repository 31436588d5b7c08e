// SimScpInterface and its process-wide instance.
#include "program/SimScpInterface.h"

#include "program/QtApplication.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/support/DynamicFunctions.h"

void SimScpInterface::processGuiEvents() {
  if (const QtApplication* application = runningQtApplication())
    application->processEvents();
}

void SimScpInterface::showStatusWindow() { ::showStatusWindow(); }

SimScpInterface* getScpInterface() {
  // A static local is made once even when two threads ask at once.
  static SimScpInterface* const instance = new SimScpInterface;
  return instance;
}

namespace {
const RegisterDynFuncDef kPublished("getScpInterface", getScpInterface);
} // namespace
