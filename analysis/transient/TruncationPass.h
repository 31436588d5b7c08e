// The truncation pass over every device type and the batched capacitors, and
// the step limits the transient loop takes from it.
#pragma once

struct TruncData;
class Circuit;

// 0, or the first non-zero result of a device truncation operation.
int CKTtrunc(Circuit* circuit, TruncData* data);
// Lowers limits[0] (the step to take when the limit applies) and limits[1]
// (the threshold above which it applies); names the worst instance through
// worstName when a worst state was recorded. Always 0.
int CKTtruncLimitStep(Circuit* circuit, TruncData* data, double limits[2], const char** worstName);
// The step the worst state proposes, written into the pair of `data`.
void CKTtruncProposeStep(Circuit* circuit, TruncData* data);
