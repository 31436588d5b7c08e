// Recording of convergence failures on instances and nodes, and the trace
// entries of the convergence tests (host services for every device model).
#pragma once

#include <cstdint>

#include "platform/support/YList.h"

class Circuit;
struct ConvFailRecord;
struct DEVinstanceExt;

// One trace entry: the device's four test values (trace index, reference
// value, change, tolerance) and the entry's index.
struct ConvTraceEntry {
  double values[4];
  std::int32_t index;
};

// Counts a failure on the instance, creating its record on first use; the
// values (or null) and where it happened are kept. Nothing under "noConvReport".
void devif_ReportConvFail(Circuit* circuit, DEVinstanceExt* ext, const double* values, int code);

// The same on the record at `record` (created there when null), unlocked.
void CKTrecordConvFail(Circuit* circuit, ConvFailRecord** record, const double* values, int code);

// Puts a trace entry at the head of `list`; the list's new length, or 0 when
// the instance has no failure record.
int devif_ReportConvDetail(Circuit* circuit, DEVinstanceExt* ext, YList<ConvTraceEntry>* list,
                           const double* values, int offset);
