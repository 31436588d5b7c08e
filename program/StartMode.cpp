// The start-mode table and the reading of the /gui value.
#include "program/StartMode.h"

#include <cstdlib>

int guiValueFromSwitch(bool present, const char* text) {
  if (!present)
    return -1;
  const long value = std::strtol(text ? text : "", nullptr, 10);
  if (value < 0)
    return -1;
  return value > 3 ? 3 : static_cast<int>(value);
}

StartMode startModeTable(int gui) {
  static constexpr StartMode kTable[] = {
      {1, 0, 1}, // console run of the command-line netlist
      {0, 1, 2}, // driven by the front end, status window hidden
      {0, 0, 0}, // stand-alone run shown in the status window
      {2, 1, 2}, // driven by the front end, status records to it
      {3, 0, 3}, // console run, status over the status channel, messages to a file
  };
  return gui >= 0 && gui <= 3 ? kTable[gui + 1] : kTable[0];
}
