// Services of the solution engine that expression functions call while they
// are evaluated: a time point asked of the transient analysis (a comparison
// that flipped) and a discontinuity reported to it (a conditional that
// stepped). The analysis services install them; the kernel cannot call up.
#pragma once

class Circuit;

using TempBreakService = bool (*)(Circuit* circuit, double time, const char* owner);
using DiscontinuityService = void (*)(Circuit* circuit, const char* instanceName);

void installTempBreakService(TempBreakService service);
void installDiscontinuityService(DiscontinuityService service);

// Asks for a time point at `time` (no owner name); false when no analysis
// service is installed or it refused.
bool CKTrequestTempBreak(Circuit* circuit, double time);
// Reports a discontinuity of the named instance (null: none) when a service
// is installed.
void CKTsignalDiscontinuity(Circuit* circuit, const char* instanceName);
