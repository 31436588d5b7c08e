// Reports over the convergence-failure records of nodes and instances: the
// table for "GetConvergenceInfo", the "Convergence info" box of the list
// file, and the list of what failed at the final point.
#pragma once

#include <cstdio>

#include "platform/support/YList.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class Circuit;

// One item that failed to converge: a node (kind 0) or an instance (kind 1).
struct ConvFailEntry {
  int kind = 0;
  YString name;
  bool flag = false;
  bool numeric = false; // the failure was reported by a device as a numerical failure
  YVector<double> values;
};

// The semicolon-separated table, header first; empty without records.
void CKTgetConvergenceInfo(Circuit* circuit, YList<YString>& out);
// The list-file box; nothing for a null file.
void CKTwriteConvergenceReport(Circuit* circuit, std::FILE* file);
// The nodes and instances whose failure belongs to the final point.
void CKTlistFinalConvFailures(Circuit* circuit, YVector<YRef<ConvFailEntry>>& out);
