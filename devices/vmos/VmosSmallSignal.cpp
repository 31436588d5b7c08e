// The VMOS operations on the results of the last load: the AC load, the
// noise sources and the convergence test.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "devices/mos/MosAcLoad.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos/MosNoise.h"
#include "devices/vmos/Vmos.h"
#include "devices/vmos/VmosStamp.h"

// Reuses the results of the last load without evaluating the device again, so a load must come
// first. Each operation supplies the VMOS-specific part and leaves the common work to a shared MOS
// helper: the AC load passes the split cell values, the noise pass lists five sources per
// instance, and the convergence test predicts three currents from the solved voltage changes.
int VMOSacLoad(DEVmodel* models, Circuit* circuit) {
  return mosAcLoad<VmosCellValue<double>, kVmosCellCount>(
      models, circuit, [](DEVinstance* instance) -> VMOS_instance& { return vmosInstance(instance); },
      [](const VMOS_instance& d, VmosCellValue<double> (&values)[kVmosCellCount]) { vmosCellValues(d.r, values); });
}

int VMOSnoise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total) {
  for (DEVmodel* m = models; m; m = m->next) {
    const VMOS_model& model = vmosModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const VMOS_instance& d = vmosInstance(instance);
      const VmosResults<double>& r = d.r;
      const double t = d.T;
      const int Dp = d.nodes[vmosDp], Sp = d.nodes[vmosSp];
      // The floor keeps a device without current from giving pow a zero base.
      const double current = std::max(std::fabs(r.mode * r.cdrainTyped - r.cbdTyped), mos_noise::kFlickerFloor);
      // A device conducting in reverse has a negative gm, which is not a
      // negative noise power.
      const MosNoiseSource sources[5] = {
          {Dp, Sp, model.kf * d.m * std::pow(current, model.af), -model.af},
          {d.nodes[vmosGp], d.nodes[vmosG], r.gg * mos_noise::kFourBoltzmann * t, 0},
          {Dp, Sp, std::fabs(r.gm) * mos_noise::kEightThirdsBoltzmann * t, 0},
          {Sp, d.nodes[vmosS], r.gs * mos_noise::kFourBoltzmann * t, 0},
          {Dp, d.nodes[vmosD], r.gd * mos_noise::kFourBoltzmann * t, 0},
      };
      // Each source's last member is its frequency exponent: thermal sources are flat, while
      // flicker with af 2 drops to a hundredth of its density at ten times the frequency.
      mosNoiseOutputs(circuit, instance, sources, values, total);
    }
  }
  return OK;
}

int VMOSconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  return mosTestConvergence(
      models, circuit, report, [](DEVinstance* instance) -> const VMOS_instance& { return vmosInstance(instance); },
      [](const VMOS_instance& d, const auto& change, MosConvCheck (&checks)[3]) {
        // Differences are taken in Real80 before narrowing, so nearly equal changes lose fewer
        // digits.
        const Real80 vs = change(d.nodes[vmosSp]);
        const double dvds = static_cast<double>(change(d.nodes[vmosDp]) - vs);
        const double dvgs = static_cast<double>(change(d.nodes[vmosGp]) - vs);
        const double dvbs = static_cast<double>(change(d.nodes[vmosB]) - vs);
        const VmosResults<double>& r = d.r;
        // The last number is the state slot of the running peak. With Id and gds both 1e-3, a dvds
        // of 1.5e-3 predicts a change of 1.5e-6, which fails a tolerance of about 1.0015e-6 at
        // reltol 1e-3.
        checks[0] = {r.Id, r.gm * dvgs + r.gds * dvds + r.gmbs * dvbs, 3};
        checks[1] = {r.Ibs, r.gbs * dvbs, 4};
        checks[2] = {r.Ibd, r.gbdDs * dvds + r.gbdBs * dvbs, 5};
      });
}
