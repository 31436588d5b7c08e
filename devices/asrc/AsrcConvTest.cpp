// The arbitrary source's own convergence test: the move of its output that
// the last solve predicts, against a tolerance from the option tolerances, a
// reference magnitude kept in a state slot and the expression's sensitivity.
// Linked current sources are judged on their sum where that is smaller.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ConvFailRecord.h"
#include "kernel/expr/INPparseTree.h"
#include "devices/asrc/Asrc.h"
#include "devices/load/ConvFailRecording.h"

namespace {

bool tested(const ASRCinstance& a) {
  return a.expression && a.expression->numVars > 0 && !a.differentiator && !a.integrator && !a.noConv &&
         (a.kind == ASRC_VOLTAGE || a.kind == ASRC_CURRENT);
}

// The value of buffer entry i in the format the latest load left.
Real80 bufferValue(const ASRCinstance& a, bool derivative, int i) {
  const std::size_t k = static_cast<std::size_t>(i);
  if (a.bufferFormat == 1)
    return derivative ? a.derivativesExt[k] : a.valuesExt[k];
  return derivative ? a.derivatives[k] : a.values[k];
}

void setBufferValue(ASRCinstance& a, int i, Real80 value) {
  const std::size_t k = static_cast<std::size_t>(i);
  if (a.bufferFormat == 1)
    a.valuesExt[k] = value;
  else
    a.values[k] = static_cast<double>(value);
}

// The sum of linked sources' outputs; a source connected the other way
// round counts negative.
double linkedReference(const ASRCinstance& a, double prediction) {
  if (a.linkedInstances.isEmpty())
    return prediction;
  double sum = prediction;
  for (const ASRCinstance* other : a.linkedInstances) {
    const bool reversed = other->posNode == a.negNode && other->negNode == a.posNode;
    sum += reversed ? -other->lastValue : other->lastValue;
  }
  return std::fabs(sum) < std::fabs(prediction) ? sum : prediction;
}

// What the test found for an instance: the predicted move, the value it is
// measured against and the tolerance.
struct ConvCheck {
  bool failed;
  double reference;
  double move;
  double tolerance;
};

ConvCheck testInstance(Circuit* circuit, DEVinstance* instance, bool finalIteration) {
  ASRCinstance& a = asrc(instance);
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const std::int32_t* index = a.expression->getRhsIndex(circuit);
  Real80 delta = 0, sensitivity = 0;
  for (int i = 0; i < a.expression->numVars; ++i) {
    const Real80 r = circuit->rhs[index[i]];
    const Real80 d = bufferValue(a, true, i);
    const Real80 old = bufferValue(a, false, i);
    if (incremental) {
      delta += r * d;
      sensitivity = std::max(sensitivity, std::fabs(d) * std::max(std::fabs(old), std::fabs(old + r)));
    } else {
      setBufferValue(a, i, r);
      delta += (r - old) * d;
      sensitivity = std::max(sensitivity, std::fabs(d) * std::max(std::fabs(old), std::fabs(r)));
    }
  }
  const double move = static_cast<double>(delta);
  a.outputCurrent += instance->multiplier * a.m * move;
  const double reference = linkedReference(a, a.lastValue + move);
  const double absolute = a.kind == ASRC_VOLTAGE ? *circuit->vntol : *circuit->abstol;
  const double big = std::max(std::fabs(reference - move), std::fabs(reference));
  const int slot = instance->firstState + 2;
  circuit->states[0][slot] = std::max(circuit->states[1][slot], big);
  const double relative = finalIteration ? *circuit->reltol : *circuit->reltol * *circuit->reltolmin;
  const double tolerance = relative * (big + *circuit->pointTol * circuit->states[1][slot]) + absolute +
                           1e-14 * static_cast<double>(sensitivity);
  return ConvCheck{tolerance < std::fabs(move), reference, move, tolerance};
}

// With "convDiag" 2 or more the report lists the expression's tracked
// quantities as internal nodes of the instance, in the order of their names
// (DEVinternalNodeNames), each with its value and its change.
void reportTrackedQuantities(Circuit* circuit, DEVinstance* instance, ConvTestReport* report) {
  int offset = 0;
  for (const ConvSourceEntry& entry : asrc(instance).convSources.entries) {
    const double values[4] = {static_cast<double>(report->traceIndex), entry.value, entry.delta, 0.0};
    devif_ReportConvDetail(circuit, instance->ext, report->traceList, values, ++offset);
  }
}

} // namespace

int ASRCconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  const bool finalIteration = report && report->recordFailures;
  const bool reportMode = report && report->traceEnabled;
  const bool recording = reportMode && report->traceList;
  const bool tracked = recording && circuit->optionBlock->convDiag >= 2;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      if (tested(asrc(instance))) {
        const ConvCheck check = testInstance(circuit, instance, finalIteration);
        if (recording) {
          const double values[4] = {static_cast<double>(report->traceIndex), check.reference, check.move,
                                    check.tolerance};
          devif_ReportConvDetail(circuit, instance->ext, report->traceList, values, 0);
        }
        if (check.failed) {
          circuit->nonConvergedCount += 1;
          if (finalIteration)
            devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
          // Outside the report and before the final iteration the first
          // failure of a model ends the test of its other instances.
          else if (!reportMode)
            break;
        }
      }
      if (tracked)
        reportTrackedQuantities(circuit, instance, report);
    }
  return OK;
}
