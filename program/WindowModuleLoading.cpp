// Loading the status window's module from the program's folder.
#include "program/WindowModule.h"

#include "program/ProgramModules.h"

const WindowModule& loadWindowModule() {
  using Entry = const WindowModule* (*)();
  return *reinterpret_cast<Entry>(programModuleEntry("simwindow.so", "simwindow_Module", "status window"))();
}
