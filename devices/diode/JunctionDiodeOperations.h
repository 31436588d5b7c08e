// What the level-1 and level-3 diodes share after a load: the convergence test
// of the junction current, the AC stamp and the noise sources. Both bind their seven matrix
// entries in one order: P-P', P'-P, P-P, N-N, P'-N, N-P', P'-P'.
#pragma once

#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "devices/NoiseSourceDensity.h"
#include "platform/support/RefArray.h"
#include "devices/load/ConvFailRecording.h"

// The junction's last load: current and conductance between P' and N.
struct JunctionDiodeState {
  int innerNode;
  int negNode;
  double current;
  double conductance;
  int largestCurrentSlot; // state slot of the largest current the test has seen
};

// What the test of every instance reads from the circuit, read once per pass:
// the store of each instance's largest current could otherwise alias them.
struct JunctionConvergenceInputs {
  Circuit* circuit;
  const Real80* rhs;
  const Real80* solution;
  double* state0;
  const double* state1;
  double pointTol;
  double reltol;
  double abstol;
  bool incremental;
};

inline JunctionConvergenceInputs junctionConvergenceInputs(Circuit* circuit) {
  return {circuit,           circuit->rhs,     circuit->solution, circuit->states[0],
          circuit->states[1], *circuit->pointTol, *circuit->reltol, *circuit->abstol,
          circuit->optionBlock->enableIncrementalIteration != 0};
}

// True when the junction current has not converged; updates the largest
// current magnitude the test has seen in the instance's state.
inline bool junctionDiodeUnconverged(const JunctionConvergenceInputs& in, DEVinstance* instance,
                                     ConvTestReport* report, const JunctionDiodeState& d) {
  const Real80* rhs = in.rhs;
  const Real80* x = in.solution;
  const Real80 change = in.incremental ? rhs[d.innerNode] - rhs[d.negNode]
                                       : (rhs[d.innerNode] - x[d.innerNode]) - (rhs[d.negNode] - x[d.negNode]);
  const double delta = static_cast<double>(change) * d.conductance;
  const double largest = std::max(std::fabs(d.current + delta), std::fabs(d.current));
  const int slot = instance->firstState + d.largestCurrentSlot;
  const double previous = in.state1[slot];
  in.state0[slot] = std::max(previous, largest);
  const double tolerance = (largest + previous * in.pointTol) * in.reltol + in.abstol;
  const bool failed = tolerance < std::fabs(delta);
  if (report && report->traceEnabled && report->traceList) {
    const double entry[4] = {static_cast<double>(report->traceIndex), d.current, delta, tolerance};
    devif_ReportConvDetail(in.circuit, instance->ext, report->traceList, entry, 0);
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

// What the noise sources of a junction diode are formed from.
struct JunctionDiodeNoiseInputs {
  int posNode, innerNode, negNode;
  double current;            // the junction current
  double kf, af;             // flicker coefficient and exponent
  double seriesConductance;  // per unit of `scale`
  double temperature;        // K
  double scale;              // area and multiplier factor of the device
};

// Flicker and shot noise of the junction current between P' and N, thermal
// noise of the series resistance between P' and P. The three densities and
// their total go, as root densities, to the instance's four outputs.
inline void junctionDiodeNoise(Circuit* circuit, DEVinstance* instance, const JunctionDiodeNoiseInputs& in,
                               RefArray<double>* values, double* total) {
  constexpr double kFourBoltzmann = 5.5224904e-23; // 4k, J/K
  constexpr double kTwoCharge = 3.2043836e-19;     // 2q, C
  constexpr double kFlickerFloor = 1e-38;          // A
  constexpr int kNoiseOutputs = 4;
  const double M = instance->multiplier;
  const double current = std::fabs(in.current);
  const double flicker =
      devif_NoiseSource(circuit, NoiseFrequencyShaped, in.innerNode, in.negNode,
                        in.kf * std::pow(std::max(current, kFlickerFloor), in.af) * in.scale * M, -1, instance);
  const double thermal = devif_NoiseSource(circuit, NoiseFrequencyShaped, in.innerNode, in.posNode,
                                           M * in.seriesConductance * kFourBoltzmann * in.temperature * in.scale, 0,
                                           instance);
  const double shot = devif_NoiseSource(circuit, NoiseFrequencyShaped, in.innerNode, in.negNode,
                                        M * kTwoCharge * current * in.scale, 0, instance);
  const double sum = flicker + thermal + shot;
  const std::size_t first = static_cast<std::size_t>(instance->word);
  if (values && instance->word >= 0 && first + kNoiseOutputs <= values->size()) {
    (*values)[first] = std::sqrt(flicker);
    (*values)[first + 1] = std::sqrt(thermal);
    (*values)[first + 2] = std::sqrt(shot);
    (*values)[first + 3] = std::sqrt(sum);
  }
  if (total)
    *total += sum;
}
