// The status window's code is a module of its own beside the program, loaded
// only by the start modes that show the window, so that console runs load no
// widget libraries. The module calls the program through the symbols the
// program exports for it (ExportedSymbols.list).
#pragma once

#include "program/QtApplication.h"
#include "platform/support/YString.h"

// What the window module gives the program.
struct WindowModule {
  // The widgets application, with the program's window icon, that stays up
  // when its last window closes.
  const QtApplication* application;
  // createStatusWindow and execCommandInStatusWindow of StatusWindow.h.
  void (*createStatusWindow)(bool async);
  void (*execCommandInStatusWindow)(const YString& command, bool guiAction);
};

// The module's one export: its table.
extern "C" const WindowModule* simwindow_Module();

// The module of the program's folder, loaded on the first call; throws a
// QuorvaneException that says why when it cannot be loaded.
const WindowModule& loadWindowModule();
