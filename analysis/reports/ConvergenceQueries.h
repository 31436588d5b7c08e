// Read-only queries over the convergence history of the report mode, for
// the script functions that explain non-convergence.
#pragma once

#include "analysis/reports/ConvergenceReports.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class Circuit;

// One test of an item with the iteration it belongs to.
struct ConvItemHistoryRecord {
  double time = 0.0;
  double timeStep = 0.0;
  double delta = 0.0;
  double newValue = 0.0;
  double tol = 0.0;
  bool converged = false;
  int statIteration = 0;
};

// The history of a circuit node; 0, also when there is no such node.
int CKTgetNodeConvInfo(Circuit* circuit, const char* nodeName, YVector<ConvItemHistoryRecord>& out);
// The history of a device node, named by the instance alone or by the
// instance, "#" and the internal node; 0, the lookup's error, or 4 when the
// device has no such internal node.
int CKTgetInstanceNodeConvInfo(Circuit* circuit, const char* text, YVector<ConvItemHistoryRecord>& out);
int CKTgetConvItemInfo(Circuit* circuit, int itemIndex, YVector<ConvItemHistoryRecord>& out);
int CKTgetNodeConvItemNames(Circuit* circuit, YVector<YString>& out);
int CKTgetDeviceConvItemNames(Circuit* circuit, YVector<YString>& out);
// The items that failed in the recorded iteration with that statistics
// iteration number; devices marked " (Device)" or " (Device,load)".
int CKTgetIterationNonConvergedNames(Circuit* circuit, int statIteration, YVector<YString>& out);
// The circuit nodes that failed in the newest recorded iteration.
int CKTgetLastNonConvergedNodes(Circuit* circuit, YVector<YString>& out);
// Per item, the values of its tests at the most recent time point.
int CKTgetConvergenceSummary(Circuit* circuit, YVector<YRef<ConvFailEntry>>& out);
