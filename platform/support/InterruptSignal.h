// The user's request to stop a run from the console (SIGINT): a flag that
// the signal sets and that the run's stop check takes.
#pragma once

// Makes SIGINT set the interrupt flag instead of ending the process.
void sp_InstallInterruptHandler();
// The interrupt flag, cleared as it is read.
bool takeInterruptFlag();
