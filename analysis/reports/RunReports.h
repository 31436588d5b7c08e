// The list-file reports of a job: the options box and the device parameter
// report at its start, and the device tables of the operating-point report.
#pragma once

#include <cstdio>

class Circuit;

// The "Simulation Options" box; nothing under option "nomod" or without a file.
void CKTwriteOptionsBox(Circuit* circuit, std::FILE* file);
// The device tables and parameter values that option "paramLog" selects.
void CKTwriteParameterReport(Circuit* circuit, std::FILE* file);
// The ask-only quantities of every instance and model, by device type.
void CKTwriteOpDeviceTables(Circuit* circuit, std::FILE* file);
