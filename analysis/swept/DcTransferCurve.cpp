// The DC transfer curve ("DC Sweep"): the operating point at every value of a
// swept source, parameter, device value or temperature, written as real
// node vectors through the swept runner.
#include <new>

#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/swept/SweptRunner.h"

namespace {

class TRCV : public SWEEPan {
public:
  explicit TRCV(Circuit* circuit) : SWEEPan(circuit, 0) {}
  int getAnalysisType() override { return AnalysisDCTransfer; }
};

// The operating point is the point: the runner finds it, this writes it.
class DCSweep : public SweptAnalysis {
public:
  int getOutputCount(Circuit* circuit) override { return CKTnumOutputVectors(circuit); }
  void nameOutputs(Circuit* circuit, SigInfo* signals) override { CKTnameOutputVectors(circuit, signals); }
  int outputPoint(Circuit* circuit, SWEEPan* job, double x, bool last) override {
    return CKTdumpRealPoint(circuit, x, job->runDesc, 1, last, false);
  }
  bool isSmallSignal() override { return false; }
  int getOutputValueType() override { return 4; }
  int getGroupKind() override { return 0; }
  int getResultGroupType() override { return 2; }
};

class DCTrCurveState : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "DCTrCurveState";
  explicit DCTrCurveState(Circuit*) {}
  DCSweep analysis;
};

constexpr std::array<IFparamInfo, 1> kDcOwnParams = {{sweepParamRow("runname", 45, 0x3020)}};
constexpr auto kDcParams = sweptAnalysisParams(kDcOwnParams);

JOB* dcCreate(Circuit* circuit, int, const AnalysisDescriptor*) { return new (std::nothrow) TRCV(circuit); }

int dcSetParm(JOB* job, int id, IFparamValue* value, const AnalysisDescriptor*) {
  return static_cast<TRCV*>(job)->setSweepParam(id, value);
}

int dcAsk(JOB* job, int id, IFparamValue* out, int) { return static_cast<TRCV*>(job)->askSweepParam(id, out); }

int dcRun(Circuit* circuit, JobRunRecord* run) {
  return runSweptAnalysis(circuit, run, &CKTlocalData<DCTrCurveState>(circuit)->analysis);
}

const AnalysisDescriptor dcDescriptor = {
    DescriptorDC, "DC", "DC Sweep", static_cast<std::int32_t>(kDcParams.size()), kDcParams.data(), dcCreate,
    destroySweptJob, dcSetParm, dcAsk, dcRun, nullptr, CKTfinishSweptJob, AnalysisDCTransfer,
};

const AnalysisDescriptorRegistration registration(1, &dcDescriptor);

} // namespace
