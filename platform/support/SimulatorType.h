// The simulator names that netlists give in .simulator lines.
#pragma once

// The simulator type of a name (case-blind): 1 this simulator, 2 the
// companion switching simulator, 3 a generic SPICE netlist; 0 for a name it
// does not know.
int support_CrackSimulatorType(const char* name);
