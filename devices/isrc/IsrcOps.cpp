// The current source's asks, time-point acceptance and node renumbering.
#include "kernel/Circuit.h"
#include "devices/isrc/IsrcInstance.h"
#include "devices/waveform/SourceDeviceOps.h"

// Outside AC, current and power are answered from lastCurrent, which the load stores already
// scaled by m and the multiplier. Other ids, or a select other than -1, go to the shared source
// code.
int ISRCask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select) {
  IsrcInstance& s = isrc(instance);
  const bool acOutput = circuit->sweepAnalysisType == 3;
  if (!select || select->integer() == -1) {
    if (id == SRC_IP) {
      if (acOutput) {
        double re = 0, im = 0;
        s.waveform.acStimulus(&re, &im);
        out->setComplex(re, im);
      } else {
        out->setReal(s.lastCurrent);
      }
      return OK;
    }
    if (id == SRC_PWR) {
      if (acOutput)
        return E_ASKPOWER;
      // The current runs from p through the source to n, so delivered power is positive: n at 5 V,
      // p at 0 V and 2 A give 10 W.
      const double v = static_cast<double>(circuit->solution[s.negNode] - circuit->solution[s.posNode]);
      out->setReal(v * s.lastCurrent);
      return OK;
    }
  }
  return sourceAskShared<IsrcInstance>(circuit, instance, id, out, select);
}

int ISRCaccept(Circuit* circuit, DEVmodel* models, bool, DEVmodel**) {
  if (circuit->inPseudoTransient)
    return OK;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (const int result = isrc(instance).waveform.acceptTimePoint(circuit, instance->name))
        return result;
  return OK;
}

// rhsPos and rhsNeg keep their old values until ISRCbindMatrix derives them from the new node
// numbers.
int ISRCrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  IsrcInstance& s = isrc(instance);
  s.posNode = map[s.posNode];
  s.negNode = map[s.negNode];
  return OK;
}
