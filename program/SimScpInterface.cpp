// SimScpInterface and its process-wide instance.
#include "program/SimScpInterface.h"

#include <QCoreApplication>

#include "analysis/SimulatorStatusInterface.h"
#include "platform/kelvar/DynamicFunctions.h"

void SimScpInterface::processGuiEvents() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents();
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
