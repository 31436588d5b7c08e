// The resistor's noise: thermal noise of the AC conductance and flicker noise
// of the voltage at the last load, for batched resistors too.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/resistors/Resistor.h"

namespace {

constexpr double kFourBoltzmann = 5.5224904e-23; // 4k, k = 1.3806226e-23 J/K

} // namespace

int RESnoise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const RESmodel& model = resModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const RESinstance& r = resInstance(instance);
      const int p = r.posNode, n = r.negNode;
      const double thermal = CKTnoiseFreqDensity(
          circuit, p, n, kFourBoltzmann * r.temperature * std::max(resAcConductance(instance), 0.0), 0, instance);
      const ResistorRareFields& rare = resRare(r);
      const double v2 = rare.voltage * rare.voltage;
      const double l = rare.l, w = rare.w;
      const double x = l != 0 && w != 0 ? model.kf * w * v2 / (l * l * l) : model.kf * v2;
      const double flicker = CKTnoiseFreqDensity(circuit, p, n, rare.m * instance->multiplier * x, -model.ef, instance);
      // The instance's three outputs: thermal, flicker and their sum.
      const std::size_t first = static_cast<std::size_t>(instance->word);
      if (values && instance->word >= 0 && first + 2 < values->size()) {
        (*values)[first] = std::sqrt(thermal);
        (*values)[first + 1] = std::sqrt(flicker);
        (*values)[first + 2] = std::sqrt(thermal + flicker);
      }
      if (total)
        *total += thermal + flicker;
    }
  }
  return OK;
}
