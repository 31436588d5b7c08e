// The operating-point report: node voltages, branch currents and device
// operating values, in the list file or in the file of option "opInfoFile".
#pragma once

#include <cstdio>

class Circuit;
class RunContext;

// Refreshes the devices' operating values with a small-signal load (unless
// `skipLoad`) and prints the report; 0 or the load's code. A report file that
// cannot be opened costs only the report (the error is listed).
int CKTwriteOpInfo(Circuit* circuit, RunContext* context, const char* title, bool skipLoad);
int CKTwriteOpReport(Circuit* circuit, RunContext* context, const char* title);
// The report itself; `ownFile` when it goes to a file of its own.
void CKTprintOpReport(Circuit* circuit, std::FILE* file, const char* title, bool ownFile);
