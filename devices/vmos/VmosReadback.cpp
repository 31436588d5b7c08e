// The VMOS parameter set and ask operations and the instance readbacks:
// terminal currents (DC, or complex at an AC solution), power, threshold and
// critical voltages, and the terminal-current probes.
#include <complex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/support/GenericParams.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/support/TerminalCurrents.h"
#include "devices/vmos/Vmos.h"

// Hands parameter writes and most reads to shared helpers, and derives terminal currents and power
// from the results the last load left in d.r. The currents have a DC form, summed from
// large-signal currents, and an AC form, rebuilt from small-signal coefficients and complex node
// voltages; VMOSask reads either through a cache. The probes bypass that cache: registering stores
// an output index, and writing sums the DC form afresh. The current arrays and probe indices all
// run drain, gate, source, bulk.
int VMOSsetParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return genericInstanceParam<VMOS_instance>(circuit, id, value, instance, select);
}

int VMOSsetModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, IFparamValue*) {
  return mosSetModelParam(circuit, id, value, m, vmosModel(m), kVmosModelNmos, kVmosModelPmos);
}

int VMOSaskModelParam(Circuit* circuit, DEVmodel* m, int id, IFparamValue* value, IFparamValue*) {
  return mosAskModelParam(circuit, id, value, m, vmosModel(m), kVmosModelNmos, kVmosModelPmos);
}

// Currents count as positive into the device. Each term enters once with plus and once with minus,
// so the four sum to zero: an Id of 9 A alone gives 9, 0, -9, 0. The instance multiplier is not
// included.
void vmosDcTerminalCurrents(const VMOS_instance& d, double (&currents)[4]) {
  const VmosResults<double>& r = d.r;
  currents[0] = r.Id - r.Ibd - r.iQbd - r.iQgd;
  currents[1] = r.iQgd + r.iQgs + r.iQgb;
  currents[2] = -(r.iQgs + r.iQbs + r.Ibs + r.Id);
  currents[3] = r.iQbd - r.iQgb + r.iQbs + r.Ibd + r.Ibs;
}

namespace {

// The four terminal currents at the AC solution with the last small-signal
// coefficients.
void acTerminalCurrents(const Circuit* circuit, const VMOS_instance& d, std::complex<double> (&currents)[4]) {
  using C = std::complex<double>;
  const VmosResults<double>& r = d.r;
  // All voltages refer to the internal source, as the coefficients do, so drops across the series
  // resistances stay out.
  const C vs = acNodeValue(circuit, d.nodes[vmosSp]);
  const C vgs = acNodeValue(circuit, d.nodes[vmosGp]) - vs;
  const C vds = acNodeValue(circuit, d.nodes[vmosDp]) - vs;
  const C vbs = acNodeValue(circuit, d.nodes[vmosB]) - vs;
  const C jw(0, circuit->omega);
  const C channel = r.gm * vgs + r.gds * vds + r.gmbs * vbs;
  // The bulk-drain voltage is vbs - vds, so its current and charge need a derivative for each of
  // the two.
  const C bulkDrain = r.gbdBs * vbs + r.gbdDs * vds;
  const C bulkSource = r.gbs * vbs;
  const C qbd = jw * (r.CbdBs * vbs + r.CbdDs * vds);
  const C qgd = jw * (r.CgdGs * vgs + r.CgdDs * vds);
  const C qgs = jw * (r.Cgs * vgs);
  const C qgb = jw * (r.CgbGs * vgs + r.CgbBs * vbs);
  const C qbs = jw * (r.Cbs * vbs);
  // Signs must match vmosDcTerminalCurrents term by term, or DC and AC readings would disagree in
  // direction.
  currents[0] = channel - bulkDrain - qbd - qgd;
  currents[1] = qgd + qgs + qgb;
  currents[2] = -(qgs + qbs + bulkSource + channel);
  currents[3] = qbd - qgb + qbs + bulkDrain + bulkSource;
}

// The terminal currents of the last load (DC) or of the AC solution, kept in
// the record until the next.
void computeTerminalCurrents(const Circuit* circuit, VMOS_instance& d) {
  cacheFourTerminalCurrents(circuit, d, acTerminalCurrents, vmosDcTerminalCurrents);
}

} // namespace

int VMOSask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  VMOS_instance& d = vmosInstance(instance);
  // The currents leave before the switch because they are cached: the lambda runs for a stale
  // record, so later edits to d.r stay unseen until the next load.
  if (id == kVmosCurrentD || id == kVmosCurrentG || id == kVmosCurrentS || id == kVmosCurrentB)
    return answerCachedTerminalCurrent<VMOS_instance>(circuit, instance, id, value,
                                               [circuit](VMOS_instance& stale) { computeTerminalCurrents(circuit, stale); });
  switch (id) {
  case kVmosPower: {
    // One device's dissipation at the last solve's node voltages (under
    // incremental iteration the iterate less the update); the resistor
    // currents are only known under incremental iteration.
    const auto v = [&](int local) { return solvedNodeValue(circuit, d.nodes[local]); };
    const VmosResults<double>& r = d.r;
    // Each current is multiplied by the voltage it falls through; charge currents are left out.
    // With 9 A through 3 V and no series resistance this gives 27 W, whatever the multiplier.
    value->setReal(r.Irg * (v(vmosG) - v(vmosGp)) + r.Irs * (v(vmosS) - v(vmosSp)) + r.Ird * (v(vmosD) - v(vmosDp)) +
                   r.Ibd * (v(vmosB) - v(vmosDp)) + r.Ibs * (v(vmosB) - v(vmosSp)) + r.Id * (v(vmosDp) - v(vmosSp)));
    return OK;
  }
  // tVto and the critical voltages come from the temperature pass, von from the last load.
  case kVmosVtoT:
    value->setReal(d.tVto);
    return OK;
  case kVmosVon:
    value->setReal(d.r.von);
    return OK;
  case kVmosVcritSource:
    value->setReal(d.vcritSource);
    return OK;
  case kVmosVcritDrain:
    value->setReal(d.vcritDrain);
    return OK;
  default:
    return genericInstanceAsk<VMOS_instance>(circuit, id, value, instance);
  }
}

// An unknown probe id returns E_BADPARM and leaves the stored indices as they were.
int VMOSprobeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  VMOS_instance& d = vmosInstance(instance);
  const int probes[4] = {kVmosCurrentD, kVmosCurrentG, kVmosCurrentS, kVmosCurrentB};
  for (int k = 0; k < 4; ++k)
    if (probe == probes[k]) {
      d.probeIndex[k] = outputIndex;
      return OK;
    }
  return E_BADPARM;
}

void VMOSprobeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const VMOS_instance& d = vmosInstance(instance);
      double currents[4];
      // These are one device's currents, so the multiplier is applied at the write; an index of 0
      // or less marks a terminal without a probe.
      vmosDcTerminalCurrents(d, currents);
      for (int k = 0; k < 4; ++k)
        if (d.probeIndex[k] > 0)
          output->writeValue(0.0, instance->multiplier * currents[k], d.probeIndex[k]);
    }
}
