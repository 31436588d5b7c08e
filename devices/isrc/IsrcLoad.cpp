// The current source in the matrix: binding, the loads in the three
// precisions (one template over the right-hand side's type) and the AC load.
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "devices/isrc/IsrcInstance.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/PrecisionVectors.h"

namespace {

// The current flows from p through the source to n.
template <class Cell>
int loadCurrentSource(Circuit* circuit, DEVinstance* instance) {
  IsrcInstance& s = isrc(instance);
  double value = 0.0;
  s.waveform.loadValue(circuit, instance->name, &value);
  const double current = s.m * instance->multiplier * value;
  Cell* rhs = PrecisionVectors<Cell>::rhs(circuit);
  rhs[s.rhsNeg] += static_cast<Cell>(current);
  rhs[s.rhsPos] -= static_cast<Cell>(current);
  s.lastCurrent = current;
  return OK;
}

} // namespace

// Both nodes get a diagonal cell in the matrix; the source writes none.
int ISRCbindMatrix(Circuit* circuit, DEVinstance* instance, int phase) {
  IsrcInstance& s = isrc(instance);
  const int core = instance->loadPartition;
  bindInstanceCell(circuit, instance, s.negNode, s.negNode, phase);
  bindInstanceCell(circuit, instance, s.posNode, s.posNode, phase);
  s.rhsPos = devif_GetRhsIndexMP(circuit, core, s.posNode, phase);
  s.rhsNeg = devif_GetRhsIndexMP(circuit, core, s.negNode, phase);
  return OK;
}

int ISRCinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCurrentSource<Real80>(circuit, instance);
}

int ISRCinstLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCurrentSource<Quad>(circuit, instance);
}

int ISRCacLoad(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      IsrcInstance& s = isrc(instance);
      const double a = s.m * instance->multiplier;
      double re = 0, im = 0;
      s.waveform.acStimulus(&re, &im);
      circuit->rhs[s.negNode] += a * re;
      circuit->rhs[s.posNode] -= a * re;
      circuit->rhsImag[s.negNode] += a * im;
      circuit->rhsImag[s.posNode] -= a * im;
    }
  return OK;
}
