// What the level-1 and level-3 diodes share after a load: the convergence test
// of the junction current and the AC stamp. Both bind their seven matrix
// entries in one order: P-P', P'-P, P-P, N-N, P'-N, N-P', P'-P'.
#pragma once

#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "devices/load/ConvFailRecording.h"

// The junction's last load: current and conductance between P' and N.
struct JunctionDiodeState {
  int innerNode;
  int negNode;
  double current;
  double conductance;
  int largestCurrentSlot; // state slot of the largest current the test has seen
};

// True when the junction current has not converged; updates the largest
// current magnitude the test has seen in the instance's state.
inline bool junctionDiodeUnconverged(Circuit* circuit, DEVinstance* instance, ConvTestReport* report,
                                     const JunctionDiodeState& d) {
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const Real80* rhs = circuit->rhs;
  const Real80* x = circuit->solution;
  const Real80 change = incremental ? rhs[d.innerNode] - rhs[d.negNode]
                                    : (rhs[d.innerNode] - x[d.innerNode]) - (rhs[d.negNode] - x[d.negNode]);
  const double delta = static_cast<double>(change) * d.conductance;
  const double largest = std::max(std::fabs(d.current + delta), std::fabs(d.current));
  const int slot = instance->firstState + d.largestCurrentSlot;
  const double previous = circuit->states[1][slot];
  circuit->states[0][slot] = std::max(previous, largest);
  const double tolerance = (largest + previous * *circuit->pointTol) * *circuit->reltol + *circuit->abstol;
  const bool failed = tolerance < std::fabs(delta);
  if (report && report->traceEnabled && report->traceList) {
    const double entry[4] = {static_cast<double>(report->traceIndex), d.current, delta, tolerance};
    devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, 0);
  }
  return failed;
}

// The AC stamp: the series conductance between P and P' and the junction's
// admittance g + jb between P' and N.
inline void stampJunctionDiodeAdmittance(Real80* const* e, Real80 series, Real80 g, Real80 b) {
  e[0][0] -= series; // P-P'
  e[1][0] -= series; // P'-P
  e[2][0] += series; // P-P
  e[3][0] += g;      // N-N
  e[3][1] += b;
  e[4][0] -= g; // P'-N
  e[4][1] -= b;
  e[5][0] -= g; // N-P'
  e[5][1] -= b;
  e[6][0] += g + series; // P'-P'
  e[6][1] += b;
}
