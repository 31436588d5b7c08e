// Forcing nodes with a nodeset or an initial condition towards their values
// through a conductance on the node's diagonal.
#include <cassert>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/SourceRampFactor.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "loadservices/LoadMode.h"
#include "devices/load/LoadPass.h"

namespace {

double forcingConductance(double resistance) { return resistance > 0.0 ? 1.0 / resistance : 1.0; }

// One stamp: v * G into the right-hand side (less solution * G in the
// incremental form of the iteration) and G on the diagonal, in the precision
// of the circuit.
void stamp(Circuit* circuit, CKTnode* node, double value, double conductance) {
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int row = node->number;
  if (circuit->precisionMode != PrecisionQuad) {
    circuit->rhs[row] += Real80(value * conductance);
    if (incremental)
      circuit->rhs[row] -= circuit->solution[row] * Real80(conductance);
    *node->diagElement += Real80(conductance);
    return;
  }
  Quad*& diagElementQuad = node->ensureRare().diagElementQuad;
  if (!diagElementQuad)
    diagElementQuad = CKTgetQuadElement(circuit, row, row);
  circuit->rhsQuad[row] += Quad(value * conductance);
  if (incremental)
    circuit->rhsQuad[row] -= circuit->solutionQuad[row] * Quad(conductance);
  if (diagElementQuad)
    *diagElementQuad += Quad(conductance);
}

} // namespace

void CKTforceNodesets(Circuit* circuit, const LoadMode& loadMode) {
  double conductance = forcingConductance(circuit->optionBlock->nodeSetRes);
  double scale = 1.0;
  if (loadMode.initMode == 2 || loadMode.initFix) {
    scale = CKTsourceRampFactor(circuit) * circuit->sourceFactor;
  } else {
    // During the pseudo-transient ramp the forcing fades out linearly.
    const double progress = circuit->inPseudoTransient ? CKTptaRampProgress(circuit) : 1.0;
    conductance *= 1.0 - progress;
  }
  for (CKTnode* node = circuit->nodeList; node; node = node->next)
    if (node->nodesetGiven && node->diagElement)
      stamp(circuit, node, scale * node->rareFields().nodesetValue, conductance);
}

void CKTforceInitialConditions(Circuit* circuit) {
  const double conductance = forcingConductance(circuit->optionBlock->icRes);
  const double scale = CKTsourceRampFactor(circuit) * circuit->sourceFactor;
  for (CKTnode* node = circuit->nodeList; node; node = node->next)
    if (node->icGiven && node->diagElement)
      stamp(circuit, node, scale * node->rareFields().icValue, conductance);
}
