// The AC analysis's descriptor: its job, its "F" parameter, and its points
// solved and written as complex node vectors through the swept runner.
#include "analysis/swept/AcAnalysis.h"

#include <new>

#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "analysis/swept/AcSmallSignal.h"
#include "analysis/reports/DumpBlock.h"

namespace {

// Describes the AC analysis to the simulator and supplies the steps that the swept runner needs.
// The descriptor's functions create the job, set and read its parameters and start the run. acRun
// hands the runner the ACSweep object kept in the circuit's local data, whose methods solve a
// point through CKTacLoadFactorSolve and write it as complex values.
constexpr int kAcFrequency = 45;

constexpr std::array<IFparamInfo, 2> kAcOwnParams = {{
    sweepParamRow("F", kAcFrequency, 0x3004),
    sweepParamRow("runname", 46, 0x3020),
}};
constexpr auto kAcParams = sweptAnalysisParams(kAcOwnParams);

// A failed allocation gives a null job instead of an exception.
JOB* acCreate(Circuit* circuit, int, const AnalysisDescriptor*) { return new (std::nothrow) ACAN(circuit); }

int acSetParm(JOB* job, int id, IFparamValue* value, const AnalysisDescriptor*) {
  auto* ac = static_cast<ACAN*>(job);
  const int shared = ac->setSweepParam(id, value);
  // E_BADPARM from the shared handler means that the id is not a common sweep parameter, so it is
  // tried here; any other code, success or failure, is final.
  if (shared != E_BADPARM)
    return shared;
  if (id != kAcFrequency)
    return E_BADPARM;
  ac->frequency = value->real();
  // The circuit's angular frequency is updated together with the job's value, so the two agree as
  // soon as "F" is set.
  CKTsetFrequency(ac->circuit, ac->frequency);
  return OK;
}

int acAsk(JOB* job, int id, IFparamValue* out, int) {
  auto* ac = static_cast<ACAN*>(job);
  const int shared = ac->askSweepParam(id, out);
  if (shared != E_BADPARM)
    return shared;
  if (id != kAcFrequency)
    return E_BADPARM;
  // This is the frequency stored in the job, not one worked back from the circuit's omega.
  out->setReal(ac->frequency);
  return OK;
}

int acRun(Circuit* circuit, JobRunRecord* run) {
  return runSweptAnalysis(circuit, run, &CKTlocalData<ACSweepState>(circuit)->analysis);
}

const AnalysisDescriptor acDescriptor = {
    DescriptorAC, "AC",   "AC",  static_cast<std::int32_t>(kAcParams.size()), kAcParams.data(), acCreate,
    destroySweptJob, acSetParm, acAsk, acRun, nullptr, CKTfinishSweptJob, AnalysisAC,
};

const AnalysisDescriptorRegistration registration(0, &acDescriptor);

} // namespace

int ACSweep::getOutputCount(Circuit* circuit) { return CKTnumOutputVectors(circuit); }

void ACSweep::nameOutputs(Circuit* circuit, SigInfo* signals) { CKTnameOutputVectors(circuit, signals); }

int ACSweep::solvePoint(Circuit* circuit) { return CKTacLoadFactorSolve(circuit); }

int ACSweep::outputPoint(Circuit* circuit, SWEEPan* job, double x, bool) {
  return CKTdumpComplexPoint(circuit, x, job->runDesc, AnalysisAC);
}
