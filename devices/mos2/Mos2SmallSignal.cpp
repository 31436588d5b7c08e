// The level-2 operations on the results of the last load: the AC load, the
// noise sources, and the convergence test with its item names.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos/MosNoise.h"
#include "devices/mos2/Mos2.h"
#include "devices/mos2/Mos2Stamp.h"
#include "platform/support/YVector.h"

namespace {

constexpr double kFourBoltzmann = 5.5224904e-23;             // 4k, J/K
constexpr double kEightThirdsBoltzmann = 3.68166026666667e-23; // (8/3)k, J/K
constexpr double kOxidePermittivity = 3.45314379969e-11;
constexpr double kFlickerFloor = 1e-38; // A

// The channel's thermal-noise density. The conductance and the overdrive it
// scales with are taken as magnitudes: a device conducting in reverse has a
// negative gm, and a device below threshold a negative overdrive, neither of
// which is a negative noise power.
double channelThermalDensity(const MOS2_instance& d, const MOS2_model& model) {
  const Mos2Results<double>& r = d.r;
  if (model.nlev >= 3) {
    const double vdsX = r.vdsN * r.flowDirection;
    const double a = r.vdsat <= vdsX ? 0.0 : 1 - vdsX / r.vdsat;
    const double vg = r.flowDirection == 1 ? r.vgsN : r.vgdN;
    const double overdrive = std::max(vg - r.von, 0.0);
    return model.gdsnoi * kEightThirdsBoltzmann * r.beta * overdrive * (a * a + a + 1) * d.temperature / (a + 1);
  }
  return kEightThirdsBoltzmann * std::fabs(r.gm) * d.temperature;
}

// The flicker density and its frequency exponent.
double flickerDensity(const MOS2_instance& d, const MOS2_model& model, double* exponent) {
  const Mos2Results<double>& r = d.r;
  const double cox = kOxidePermittivity / model.tox;
  const double current = std::max(std::fabs(r.drainCurrentN - r.bdCurrentN), kFlickerFloor);
  const int level = static_cast<int>(model.nlev);
  *exponent = level == 0 || level == 1 ? -1.0 : -model.af;
  if (model.nlev == 0)
    return model.kf * d.m * std::pow(current, model.af) / (cox * d.effLength * d.effLength);
  if (model.nlev == 1)
    return model.kf * d.m * std::pow(current, model.af) / (cox * d.effLength * d.effWidth);
  if (model.nlev == 2 || model.nlev == 3)
    return model.kf * r.gm * r.gm / (cox * d.effLength * d.effWidth * d.m);
  return 0.0;
}

} // namespace

int MOS2acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MOS2_instance& d = mos2Instance(instance);
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      Mos2EntrySum<double> sums[mos2EntryCount];
      mos2EntrySums(d.r, sums);
      for (int k = 0; k < mos2EntryCount; ++k)
        if (Real80* cell = d.elements[k]) {
          cell[0] += M * sums[k].conductance;
          cell[1] += M * omega * sums[k].charge;
        }
    }
  return OK;
}

int MOS2noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const MOS2_model& model = mos2Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MOS2_instance& d = mos2Instance(instance);
      const double t = d.temperature;
      double exponent = 0;
      const double flicker = flickerDensity(d, model, &exponent);
      const MosNoiseSource sources[6] = {
          {d.drainNodeInt, d.sourceNodeInt, flicker, exponent},
          {d.drainNodeInt, d.sourceNodeInt, channelThermalDensity(d, model), 0},
          {d.bulkNodeInt, d.bulkNode, kFourBoltzmann * d.r.bulkResConductance * t, 0},
          {d.gateNodeInt, d.gateNode, kFourBoltzmann * d.r.gateResConductance * t, 0},
          {d.sourceNodeInt, d.sourceNode, kFourBoltzmann * d.r.sourceResConductance * t, 0},
          {d.drainNodeInt, d.drainNode, kFourBoltzmann * d.r.drainResConductance * t, 0},
      };
      mosNoiseOutputs(circuit, instance, sources, values, total);
    }
  }
  return OK;
}

int MOS2convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  return mosTestConvergence(
      models, circuit, report, [](DEVinstance* instance) -> const MOS2_instance& { return mos2Instance(instance); },
      [](const MOS2_instance& d, const auto& change, MosConvCheck (&checks)[3]) {
        const Real80 vs = change(d.sourceNodeInt);
        const double dvds = static_cast<double>(change(d.drainNodeInt) - vs);
        const double dvgs = static_cast<double>(change(d.gateNodeInt) - vs);
        const double dvbs = static_cast<double>(change(d.bulkNodeInt) - vs);
        const Mos2Results<double>& r = d.r;
        checks[0] = {r.chanShuntCurrent, r.gm * dvgs + r.gmbs * dvbs + r.gds * dvds, kMos2StateChanMax};
        checks[1] = {r.bsCurrent, r.gbs * dvbs, kMos2StateBsMax};
        checks[2] = {r.bdCurrent, r.bdDerivB * dvbs + r.bdDerivD * dvds, kMos2StateBdMax};
      });
}
