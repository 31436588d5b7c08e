// Script lines that a run executes: post-processing commands of the netlist.
#pragma once

#include "platform/kelvar/YString.h"

class Simulation;

// Runs the line through the script processor when the run is local; a run
// whose results go to a front end leaves it to that front end. Always 1.
int runScriptLine(Simulation* simulation, const YString& text, bool local);
