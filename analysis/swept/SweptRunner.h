// The one runner of the swept analyses (AC, DC transfer curve, noise,
// transfer function): the analysis's own solver object, the per-circuit
// state of the inner sweep, and the point loop.
#pragma once

#include <memory>

#include "kernel/CktLocalData.h"
#include "analysis/multistep/SweepIterator.h"

class Circuit;
class LazyRunDesc;
class RunContext;
struct AnalysisDescriptor;
class SWEEPan;
struct JobRunRecord;
struct SigInfo;

// What one swept analysis knows: its set-up, its outputs, how to solve and
// write one point, and how its result group is typed.
class SweptAnalysis {
public:
  SweptAnalysis() = default;
  virtual ~SweptAnalysis() = default;
  SweptAnalysis(const SweptAnalysis&) = delete;
  SweptAnalysis& operator=(const SweptAnalysis&) = delete;

  // Once at the first step of a job; a result code.
  virtual int prepare(Circuit*) { return 0; }
  virtual int getOutputCount(Circuit*) { return 0; }
  virtual void nameOutputs(Circuit*, SigInfo*) {}
  virtual int solvePoint(Circuit*) { return 0; }
  virtual int outputPoint(Circuit*, SWEEPan*, double /*x*/, bool /*last*/) { return 0; }
  // Linearised at the DC operating point.
  virtual bool isSmallSignal() = 0;
  // 4 real or 8 complex values.
  virtual int getOutputValueType() = 0;
  // 0 real node vectors, 1 complex node vectors, 2 only the analysis's own vectors.
  virtual int getGroupKind() = 0;
  virtual int getResultGroupType() = 0;
};

// The inner sweep of the circuit's swept job, kept from one outer step to the next.
class DCSweepState : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "DCSweepState";
  explicit DCSweepState(Circuit*);

  // The circuit's reset after each outer step: later steps only restart the sweep.
  void reset() override { firstStep = false; }
  // A new job starts with its own set-up.
  bool onJobPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler) override;

  YRef<SweepIterator> iterator;
  // The inner sweep made before the circuit's set-up, taken up as `iterator`
  // at the first step.
  YRef<SweepIterator> madeBeforeSetup;
  bool firstStep = true;
  // The DC operating point of every outer step of a multi-step small-signal run.
  std::shared_ptr<LazyRunDesc> dcOpOutput;
};

// Makes the inner sweep of the circuit's current job, when it sweeps a
// parameter, a model parameter or the temperature, and puts its first point
// into the circuit: set-up, which runs next, then decides (whether an internal
// node is made, say) at that point's values, as later points are checked
// against. Any other job or sweep is left to its first step. The new sweep's
// status.
int CKTmakeInnerSweepBeforeSetup(Circuit* circuit, RunContext* context);
// The descriptor run of AC, DC, TF (and noise after its checks).
int runSweptAnalysis(Circuit* circuit, JobRunRecord* run, SweptAnalysis* analysis);
// The descriptor finish of the swept analyses: ends the job's result group.
void CKTfinishSweptJob(Circuit* circuit, JobRunRecord* run, int descriptorIndex, const AnalysisDescriptor* descriptor);
// Whether `job`, the circuit's current job, is on the last point of its sweep.
bool CKTsweptJobIsOnLastPoint(Circuit* circuit, const SWEEPan* job);
// The value of the inner sweep's present point (the frequency of an AC or
// noise sweep); false with 0 when no sweep state holds an iterator.
bool CKTgetSweepPointValue(Circuit* circuit, double* value);
