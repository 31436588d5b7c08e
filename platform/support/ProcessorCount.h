// Processor counts for choosing the number of load threads.
#pragma once

// Logical processors online (at least 1).
int sp_GetNumCores();
// Physical cores: distinct (package, core) pairs of /proc/cpuinfo; the logical
// count when that cannot be read.
int sp_GetNumPhysicalProcessors();
// The same count from the text of a /proc/cpuinfo file; 0 when it names no cores.
int sp_CountPhysicalCores(const char* cpuinfoText);
