// Where the process keeps its persistent configuration, and the commands that
// set it and complete start-up.
#pragma once

#include "platform/support/YString.h"

// The configuration location: "$XDG_CONFIG_HOME/sim" (or "~/.config/sim")
// until one is set.
YString configLocation();
// Makes `location` the process's configuration location.
void setConfigLocation(const YString& location);

// The count of configuration levels; above 0 while a project is open.
int configLevel();
void raiseConfigLevel();
void lowerConfigLevel();

// The start-up choice: the /config value when given, otherwise the start-up
// setting "SimConfig" (console runs, gui < 0) or "ConfigLoc" (a /gui value);
// without one pair of surrounding double quotes; an empty value leaves the
// location as it is.
void applyStartupConfigLocation(bool configGiven, const YString& configValue, int gui);

// The program's name for outside libraries: "SIM".
YString dyn_IdentifyBinary();
