// The level-2 operations on the results of the last load: the AC load, the
// noise sources, and the convergence test with its item names.
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosAcLoad.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos/MosNoise.h"
#include "devices/mos2/Mos2.h"
#include "devices/mos2/Mos2Stamp.h"
#include "platform/support/YVector.h"

namespace {

// Values are passed by position, so their order has to match the fields of MosChannelNoisePoint.
// They come from the last load and are only as current as that load.
MosChannelNoisePoint channelNoisePoint(const MOS2_instance& d) {
  const Mos2Results<double>& r = d.r;
  return {r.vdsN, r.vgsN, r.vgdN, r.flowDirection, r.von, r.vdsat, r.gm, r.beta, d.temperature};
}

// The drain junction's current is subtracted from the drain current, which leaves the channel part
// as the flicker input. The list is positional here too.
MosFlickerInputs flickerInputs(const MOS2_instance& d, const MOS2_model& model) {
  return {model.nlev, model.kf,    model.af,   model.tox,
          d.m,        d.effLength, d.effWidth, d.r.drainCurrentN - d.r.bdCurrentN, d.r.gm};
}

} // namespace

int MOS2acLoad(DEVmodel* models, Circuit* circuit) {
  // The shared walk does the loading. The two lambdas give it the typed instance and the 28 entry
  // sums, in the index order used when the cells were bound.
  return mosAcLoad<Mos2EntrySum<double>, mos2EntryCount>(
      models, circuit, [](DEVinstance* instance) -> MOS2_instance& { return mos2Instance(instance); },
      [](const MOS2_instance& d, Mos2EntrySum<double> (&sums)[mos2EntryCount]) { mos2EntrySums(d.r, sums); });
}

int MOS2noise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const MOS2_model& model = mos2Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MOS2_instance& d = mos2Instance(instance);
      // In kelvin, and the instance's own value, so devices at different temperatures get
      // different thermal noise.
      const double t = d.temperature;
      double exponent = 0;
      // Has to run before the array below is built: it fills exponent through the pointer, and the
      // array copies that value.
      const double flicker = mosFlickerDensity(flickerInputs(d, model), &exponent);
      // Each source sits between two nodes. Flicker and channel noise share the internal drain and
      // source, and the series resistances lie between an internal node and its terminal. Only
      // flicker carries an exponent; the others are white. A resistance contributes 4kTG, so 0.01
      // S at 300 K gives about 1.66e-22 A^2/Hz, and a zero conductance gives none.
      const MosNoiseSource sources[6] = {
          {d.drainNodeInt, d.sourceNodeInt, flicker, exponent},
          {d.drainNodeInt, d.sourceNodeInt, mosChannelThermalDensity(model.nlev, model.gdsnoi, channelNoisePoint(d)), 0},
          {d.bulkNodeInt, d.bulkNode, mos_noise::kFourBoltzmann * d.r.bulkResConductance * t, 0},
          {d.gateNodeInt, d.gateNode, mos_noise::kFourBoltzmann * d.r.gateResConductance * t, 0},
          {d.sourceNodeInt, d.sourceNode, mos_noise::kFourBoltzmann * d.r.sourceResConductance * t, 0},
          {d.drainNodeInt, d.drainNode, mos_noise::kFourBoltzmann * d.r.drainResConductance * t, 0},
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
        // Differences are formed in Real80 and rounded to double afterwards, which limits the loss
        // when two nodes change by nearly the same amount.
        const Real80 vs = change(d.sourceNodeInt);
        const double dvds = static_cast<double>(change(d.drainNodeInt) - vs);
        const double dvgs = static_cast<double>(change(d.gateNodeInt) - vs);
        const double dvbs = static_cast<double>(change(d.bulkNodeInt) - vs);
        const Mos2Results<double>& r = d.r;
        // Each check pairs a current with the change its linearised form predicts for the voltage
        // step. With gm = 1e-3 and only dvgs = 0.01, the predicted channel change is 1e-5 A.
        checks[0] = {r.chanShuntCurrent, r.gm * dvgs + r.gmbs * dvbs + r.gds * dvds, kMosStateChanMax};
        checks[1] = {r.bsCurrent, r.gbs * dvbs, kMosStateBsMax};
        // The drain junction needs the dvds term as well, because its voltage moves with the drain
        // and not only with the bulk.
        checks[2] = {r.bdCurrent, r.bdDerivB * dvbs + r.bdDerivD * dvds, kMosStateBdMax};
      });
}
