// The start modes of the program: what the value of the /gui switch chooses
// (status object, front-end loop or command line, message destination).
#pragma once

struct StartMode {
  int statusKind;   // 0 status window, 1 console, 2 remote, 3 remote threaded
  int frontEndMode; // 1 serve the front end from the event loop, 0 run the command line
  int messageMode;  // 0 status window, 1 standard output, 2 front end, 3 message file
};

// The /gui value as start-up uses it: -1 when absent, else the text read as an
// integer (text that is no number reads as 0), negative values as -1 and
// values above 3 as 3.
int guiValueFromSwitch(bool present, const char* text);

// The start mode of a clamped /gui value; anything but 0 to 3 is the console run.
StartMode startModeTable(int gui);
