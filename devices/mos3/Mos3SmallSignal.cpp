// The level-3 operations on the results of the last load: the AC load and
// the noise sources.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/mos/MosAcLoad.h"
#include "devices/mos/MosNoise.h"
#include "devices/mos3/Mos3.h"
#include "devices/mos3/Mos3Stamp.h"

namespace {

// The flicker density and its frequency exponent. Unlike the other levels,
// the exponent's level test reads the noise level as it is, not truncated,
// and the oxide capacitance multiplies the geometry last.
double flickerDensity(const MOS3_instance& d, const MOS3_model& model, double* exponent) {
  const double cox = mos_noise::kOxidePermittivity / model.tox;
  // The floor keeps the base of the power above zero when the device carries almost no current.
  const double base = std::max(std::fabs(d.cdrain - d.cbd0), mos_noise::kFlickerFloor);
  *exponent = model.nlev == 0 || model.nlev == 1 ? -1.0 : -model.af;
  // Level 0 divides by the length squared, level 1 by length times width. For a length of 2e-6 and
  // a width of 10e-6 that is 4e-12 against 20e-12, so level 0 gives five times the density. A
  // level that matches no case, such as 0.5, yields zero density.
  if (model.nlev == 0)
    return model.kf * d.m * std::pow(base, model.af) / (d.effLength * d.effLength * cox);
  if (model.nlev == 1)
    return model.kf * d.m * std::pow(base, model.af) / (d.effLength * d.effWidth * cox);
  if (model.nlev == 2 || model.nlev == 3)
    return model.kf * d.gm * d.gm / (d.effLength * d.effWidth * cox * d.m);
  return 0.0;
}

// The values are matched by position, so their order must follow the declaration of
// MosChannelNoisePoint.
MosChannelNoisePoint channelNoisePoint(const MOS3_instance& d) {
  return {d.vds, d.vgs, d.vgd, d.mode, d.von, d.vdsat, d.gm, d.beta, d.instTemp};
}

} // namespace

// The cell sums keep conductance and charge apart, since only the charge part scales with
// frequency. They are formed in Real80, where large terms may nearly cancel.
int MOS3acLoad(DEVmodel* models, Circuit* circuit) {
  return mosAcLoad<Mos3CellSum<Real80>, kMos3CellCount>(
      models, circuit, [](DEVinstance* instance) -> MOS3_instance& { return mos3Instance(instance); },
      [](const MOS3_instance& d, Mos3CellSum<Real80> (&sums)[kMos3CellCount]) { mos3CellSums<Real80>(d, sums); });
}

int MOS3noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const MOS3_model& model = mos3Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MOS3_instance& d = mos3Instance(instance);
      const double t = d.instTemp;
      double exponent = 0;
      const double flicker = flickerDensity(d, model, &exponent);
      // The flicker and thermal sources share the channel's internal nodes, while each resistance
      // has its source between its outer and inner node. An exponent of 0 means white noise. A
      // resistance contributes 4kTG: 1 kilohm at 300 K gives about 1.66e-23 A²/Hz.
      const MosNoiseSource sources[6] = {
          {d.drainNodePrime, d.sourceNodePrime, flicker, exponent},
          {d.drainNodePrime, d.sourceNodePrime, mosChannelThermalDensity(model.nlev, model.gdsnoi, channelNoisePoint(d)), 0},
          {d.bulkNodePrime, d.bulkNode, mos_noise::kFourBoltzmann * d.bulkResCond * t, 0},
          {d.gateNodePrime, d.gateNode, mos_noise::kFourBoltzmann * d.gateResCond * t, 0},
          {d.sourceNodePrime, d.sourceNode, mos_noise::kFourBoltzmann * d.sourceResCond * t, 0},
          {d.drainNodePrime, d.drainNode, mos_noise::kFourBoltzmann * d.drainResCond * t, 0},
      };
      mosNoiseOutputs(circuit, instance, sources, values, total);
    }
  }
  return OK;
}
