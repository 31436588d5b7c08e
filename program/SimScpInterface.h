// The simulator's side of the script processor's interface: keeping the
// event loop alive during long scripts and showing the status window.
#pragma once

#include "platform/commands/ScpInterface.h"

class SimScpInterface : public ScpInterface {
public:
  // Processes the pending Qt events once, when the Qt application exists.
  void processGuiEvents() override;
  // Shows the window of the current status object, whatever its kind.
  void showStatusWindow() override;
};

// The process-wide instance, made on the first request and never deleted.
SimScpInterface* getScpInterface();
