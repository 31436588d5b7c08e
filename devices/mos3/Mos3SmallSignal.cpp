// The level-3 operations on the results of the last load: the AC load and
// the noise sources.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/mos/MosNoise.h"
#include "devices/mos3/Mos3.h"
#include "devices/mos3/Mos3Stamp.h"

namespace {

constexpr double kFourBoltzmann = 5.5224904e-23;               // 4k, J/K
constexpr double kEightThirdsBoltzmann = 3.68166026666667e-23; // (8/3)k, J/K
constexpr double kOxidePermittivity = 3.45314379969e-11;
constexpr double kFlickerFloor = 1e-38; // A

// The channel's thermal-noise density. The conductance and the overdrive it
// scales with are taken as magnitudes: a device conducting in reverse has a
// negative gm, and a device below threshold a negative overdrive, neither of
// which is a negative noise power.
double channelThermalDensity(const MOS3_instance& d, const MOS3_model& model) {
  if (model.nlev >= 3) {
    const double x = d.vds * d.mode;
    const double e = d.vdsat <= x ? 0.0 : 1 - x / d.vdsat;
    const double vg = d.mode == 1 ? d.vgs : d.vgd;
    const double overdrive = std::max(vg - d.von, 0.0);
    return model.gdsnoi * kEightThirdsBoltzmann * d.beta * overdrive * (e * e + e + 1) * d.instTemp / (1 + e);
  }
  return std::fabs(d.gm) * kEightThirdsBoltzmann * d.instTemp;
}

// The flicker density and its frequency exponent.
double flickerDensity(const MOS3_instance& d, const MOS3_model& model, double* exponent) {
  const double cox = kOxidePermittivity / model.tox;
  const double base = std::max(std::fabs(d.cdrain - d.cbd0), kFlickerFloor);
  *exponent = model.nlev == 0 || model.nlev == 1 ? -1.0 : -model.af;
  if (model.nlev == 0)
    return model.kf * d.m * std::pow(base, model.af) / (d.effLength * d.effLength * cox);
  if (model.nlev == 1)
    return model.kf * d.m * std::pow(base, model.af) / (d.effLength * d.effWidth * cox);
  if (model.nlev == 2 || model.nlev == 3)
    return model.kf * d.gm * d.gm / (d.effLength * d.effWidth * cox * d.m);
  return 0.0;
}

} // namespace

int MOS3acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MOS3_instance& d = mos3Instance(instance);
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      Mos3CellSum<Real80> sums[kMos3CellCount];
      mos3CellSums<Real80>(d, sums);
      for (int k = 0; k < kMos3CellCount; ++k) {
        d.elements[k][0] += M * sums[k].conductance;
        d.elements[k][1] += M * omega * sums[k].charge;
      }
    }
  return OK;
}

int MOS3noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const MOS3_model& model = mos3Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MOS3_instance& d = mos3Instance(instance);
      const double t = d.instTemp;
      double exponent = 0;
      const double flicker = flickerDensity(d, model, &exponent);
      const MosNoiseSource sources[6] = {
          {d.drainNodePrime, d.sourceNodePrime, flicker, exponent},
          {d.drainNodePrime, d.sourceNodePrime, channelThermalDensity(d, model), 0},
          {d.bulkNodePrime, d.bulkNode, kFourBoltzmann * d.bulkResCond * t, 0},
          {d.gateNodePrime, d.gateNode, kFourBoltzmann * d.gateResCond * t, 0},
          {d.sourceNodePrime, d.sourceNode, kFourBoltzmann * d.sourceResCond * t, 0},
          {d.drainNodePrime, d.drainNode, kFourBoltzmann * d.drainResCond * t, 0},
      };
      mosNoiseOutputs(circuit, instance, sources, values, total);
    }
  }
  return OK;
}
