// The bipolar transistor's operations on the results of its last load: the
// AC load with the excess phase of the transconductance, the noise sources,
// the convergence test of its five currents and the terminal-current probes.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/bjt/Bjt.h"
#include "devices/bjt/BjtStamps.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "platform/support/YVector.h"

namespace {

constexpr double kFourBoltzmann = 5.5224904e-23; // 4k, J/K
constexpr double kTwoCharge = 3.2043836e-19;     // 2q, C
constexpr int kNoiseOutputs = 7;                 // six sources and the total

// The five items, in test order: collector, base, vertical and lateral
// substrate, epitaxial current (bits 1 << item).
enum BjtConvItem : unsigned {
  bjtItemCollector,
  bjtItemBase,
  bjtItemSubV,
  bjtItemSubL,
  bjtItemEpi,
};
constexpr unsigned kEveryItem = 0x1f;

// The items the model's loads form. The others keep their current and
// derivatives at +0 in every load, so their change is 0 (NaN after an
// infinite voltage change), which fails no tolerance unless abstol is
// negative; and their largest-current slot holds 0 in every state vector
// (the vectors start at 0, and max(0, 0) is 0), so leaving it unwritten
// changes nothing. They are tested only for a trace or a negative abstol.
unsigned formedItems(const BJT1_model& model) {
  const bool substrate = bjtSubstratePresent(model), lateral = bjtLateral(model);
  return 1u << bjtItemCollector | 1u << bjtItemBase |
         unsigned{substrate && !lateral && model.given[bjtGiven_iss] != 0} << bjtItemSubV |
         unsigned{substrate && lateral} << bjtItemSubL | unsigned{model.rco != 0} << bjtItemEpi;
}

// What the test of every instance reads from the circuit, read once per
// test pass: only the largest-current slots are written during it.
struct ConvTestInputs {
  explicit ConvTestInputs(const Circuit* circuit)
      : incremental(circuit->optionBlock->enableIncrementalIteration != 0), rhs(circuit->rhs),
        x(circuit->solution), state0(circuit->states[0]), state1(circuit->states[1]),
        pointTol(*circuit->pointTol), reltol(*circuit->reltol), abstol(*circuit->abstol) {}
  bool incremental;
  const Real80* rhs;
  const Real80* x;
  double* state0;
  const double* state1;
  double pointTol, reltol, abstol;
};

// Tests the instance's items in `items` in order; returns the number of
// failed items, stopping at the first unless every item is wanted (tracing).
int failedItems(Circuit* circuit, const ConvTestInputs& in, DEVinstance* instance, ConvTestReport* report,
                bool everyItem, unsigned items) {
  const BJT1_instance& q = bjtInstance(instance);
  const BjtOperatingPoint<double>& o = q.op;
  const auto change = [&](int node) {
    return in.incremental ? in.rhs[node] : in.rhs[node] - in.x[node];
  };
  const Real80 dbp = change(q.bpNode), dcp = change(q.cpNode), dep = change(q.epNode);
  const double dvbc = static_cast<double>(dbp - dcp), dvbe = static_cast<double>(dbp - dep);
  int failed = 0;
  // Tests item k of `current` and its predicted change; false when the
  // test stops here.
  const auto passOn = [&](int k, double current, double predicted) {
    const int slot = instance->firstState + bjtStateLargest + k;
    const Real80 largest = std::max(std::fabs(static_cast<Real80>(current) + predicted),
                                    std::fabs(static_cast<Real80>(current)));
    const Real80 previous = in.state1[slot];
    in.state0[slot] = static_cast<double>(std::max(previous, largest));
    const Real80 tolerance = (largest + previous * in.pointTol) * in.reltol + in.abstol;
    const bool fails = tolerance < std::fabs(static_cast<Real80>(predicted));
    if (report && report->traceEnabled && report->traceList) {
      const double entry[4] = {static_cast<double>(report->traceIndex), current, predicted,
                               static_cast<double>(tolerance)};
      devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, k);
    }
    if (!fails)
      return true;
    ++failed;
    return everyItem;
  };
  if (!passOn(bjtItemCollector, o.iC, o.gmR * dvbc + o.gmF * dvbe) ||
      !passOn(bjtItemBase, o.iB, o.gMu * dvbc + o.gPi * dvbe))
    return failed;
  if (items & (1u << bjtItemSubV | 1u << bjtItemSubL)) {
    const double dvsub = static_cast<double>(change(q.sNode) - dcp);
    if (items & 1u << bjtItemSubV && !passOn(bjtItemSubV, o.iSubV, o.gSubVB * dvbc + o.gSubVS * dvsub))
      return failed;
    if (items & 1u << bjtItemSubL && !passOn(bjtItemSubL, o.iSubL, o.gSubLB * dvbc + o.gSubLS * dvsub))
      return failed;
  }
  if (items & 1u << bjtItemEpi) {
    const double dvbn = static_cast<double>(dbp - change(q.cwNode));
    passOn(bjtItemEpi, o.iEpi, o.gEpiN * dvbn + o.gEpiC * dvbc);
  }
  return failed;
}

} // namespace

int BJT1acLoad(DEVmodel* models, Circuit* circuit) {
  const double omega = static_cast<double>(circuit->omega);
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      BJT1_instance& q = bjtInstance(instance);
      q.acAskValid = 0;
      if (q.tdExcess != 0) {
        q.gmAcRe = q.op.gmF * std::cos(omega * q.tdExcess);
        q.gmAcIm = -q.op.gmF * std::sin(omega * q.tdExcess);
      } else {
        q.gmAcRe = q.op.gmF;
        q.gmAcIm = 0;
      }
      BjtOperatingPoint<double> real = q.op;
      real.gmF = q.gmAcRe;
      BjtOperatingPoint<double> phase{};
      phase.gmF = q.gmAcIm;
      const BjtStamp<double> stamp = bjtStamp(real);
      const BjtStamp<double> shifted = bjtStamp(phase);
      const Real80 M = instance->multiplier;
      for (int i = 0; i < q.boundEntryCount; ++i) {
        const int k = q.boundEntries[i];
        Real80* e = q.elements[i];
        e[0] += M * stamp.conductance[k];
        e[1] += M * (omega * stamp.capacitance[k] + shifted.conductance[k]);
      }
    }
  return OK;
}

int BJT1noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const BJT1_model& model = bjtModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const BJT1_instance& q = bjtInstance(instance);
      const BjtOperatingPoint<double>& o = q.op;
      const double M = instance->multiplier, T = q.devTemp;
      const auto source = [&](int a, int b, double parameter, double exponent) {
        return devif_NoiseSource(circuit, NoiseFrequencyShaped, a, b, parameter, exponent, instance);
      };
      const double densities[6] = {
          source(q.bpNode, q.epNode, model.kf * std::pow(std::fabs(o.iB), model.af) * M, -1),
          source(q.bpNode, q.epNode, M * kTwoCharge * std::fabs(o.iB), 0),
          source(q.cpNode, q.epNode, M * kTwoCharge * std::fabs(o.iC), 0),
          source(q.eNode, q.epNode, M * o.gREm * kFourBoltzmann * T, 0),
          source(q.bNode, q.bpNode, M * o.gX * kFourBoltzmann * T, 0),
          source(q.cNode, q.cwNode, M * o.gRCm * kFourBoltzmann * T, 0),
      };
      double sum = 0;
      for (double d : densities)
        sum += d;
      const std::size_t first = static_cast<std::size_t>(instance->word);
      if (values && instance->word >= 0 && first + kNoiseOutputs <= values->size()) {
        for (int k = 0; k < 6; ++k)
          (*values)[first + k] = std::sqrt(densities[k]);
        (*values)[first + 6] = std::sqrt(sum);
      }
      if (total)
        *total += sum;
    }
  }
  return OK;
}

// Without a trace the first failing item of an instance counts; without a
// request to report every failure the model's other instances are skipped.
int BJT1convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  const bool reportEvery = report && report->recordFailures;
  const bool tracing = report && report->traceEnabled;
  const bool everyItemTested = (report && report->traceEnabled && report->traceList) || *circuit->abstol < 0;
  const ConvTestInputs inputs(circuit);
  for (DEVmodel* m = models; m; m = m->next) {
    const unsigned items = everyItemTested ? kEveryItem : formedItems(bjtModel(m));
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      if ((circuit->mode & initFix) && bjtInstance(instance).off)
        continue;
      const int failed = failedItems(circuit, inputs, instance, report, tracing, items);
      if (failed == 0)
        continue;
      circuit->nonConvergedCount += tracing ? failed : 1;
      if (reportEvery)
        devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
      else if (!tracing)
        break;
    }
  }
  return OK;
}

int BJT1probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  BJT1_instance& q = bjtInstance(instance);
  const int ids[4] = {kBjtCurrentC, kBjtCurrentB, kBjtCurrentE, kBjtCurrentS};
  for (int k = 0; k < 4; ++k)
    if (probe == ids[k]) {
      q.probeIndex[k] = outputIndex;
      return OK;
    }
  return E_BADPARM;
}

void BJT1probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const BJT1_instance& q = bjtInstance(instance);
      double currents[4];
      bjtDcTerminalCurrents(q, currents);
      for (int k = 0; k < 4; ++k)
        if (q.probeIndex[k] > 0)
          output->writeValue(0.0, instance->multiplier * currents[k], q.probeIndex[k]);
    }
}
