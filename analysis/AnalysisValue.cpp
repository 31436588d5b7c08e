// The running analysis' independent variable.
#include "analysis/AnalysisValue.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "analysis/SweepJob.h"

// The value is zeroed before any test, so a caller that ignores the result still reads 0. The
// analysis type must be tested before the cast, because only a DC transfer job is known here to be
// a SWEEPan.
bool CKTcurrentSweepValue(Circuit* circuit, double* value) {
  *value = 0.0;
  JOB* job = circuit ? circuit->currentJob : nullptr;
  if (!job || job->getAnalysisType() != AnalysisDCTransfer)
    return false;
  const YRef<SweepIterator>& iterator = static_cast<SWEEPan*>(job)->iterator;
  if (!iterator)
    return false;
  *value = iterator->getValue();
  return true;
}

double devif_GetAnalysisValue(Circuit* circuit) {
  JOB* job = circuit ? circuit->currentJob : nullptr;
  const AnalysisDescriptor* descriptor = job ? analysisDescriptor(job->analysisIndex) : nullptr;
  if (!descriptor)
    return 0.0;
  switch (descriptor->kind) {
  case DescriptorTran:
    return circuit->time;
  case DescriptorDC:
  case DescriptorAC:
  case DescriptorNoise:
  case DescriptorTF: {
    double value = 0.0;
    // The result can be ignored because a failed call leaves 0.
    CKTcurrentSweepValue(circuit, &value);
    return value;
  }
  default:
    return 0.0;
  }
}
