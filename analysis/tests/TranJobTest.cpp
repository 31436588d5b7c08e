// The transient job: its parameters as set and asked through the descriptor,
// the step settings derived from them and the options, and the fast start-up
// ramp of the tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/CircuitJobs.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "analysis/transient/TranJob.h"
#include "analysis/tests/EngineFixture.h"

using namespace engine_test;

namespace {

// Sets and asks the transient parameters by keyword through the descriptor's own operations, then
// checks what prepare derives from them and from the options. The helpers wrap a value in the kind
// its parameter takes and hand back the status, so a refusal can be asserted like a success. Each
// test starts with a fresh circuit and job, but inside a test the values persist and later
// assertions build on earlier ones. After a change to the job or the options, prepare must run
// again before the derived step settings are read.
class TranJobTest : public ::testing::Test {
protected:
  TranJobTest() {
    JOB* created = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(CKTcreateJob(c, DescriptorTran, "Transient", &created, ".tran"), OK);
    job = dynamic_cast<TRANan*>(created);
  }
  const AnalysisDescriptor& descriptor() { return *analysisDescriptor(job->analysisIndex); }
  int id(const char* keyword) {
    const IFparamInfo* info = nullptr;
    EXPECT_TRUE(job->findParam(keyword, &info)) << keyword;
    // Real ids start at 1, so the 0 for an unknown keyword names no parameter.
    return info ? info->id : 0;
  }
  int set(const char* keyword, double value) {
    IFparamValue v;
    v.setReal(value);
    return descriptor().setParm(job, id(keyword), &v, &descriptor());
  }
  int setFlag(const char* keyword, int value) {
    IFparamValue v;
    v.setInteger(value);
    return descriptor().setParm(job, id(keyword), &v, &descriptor());
  }
  int setText(const char* keyword, const char* text) {
    IFparamValue v;
    v.setString(text);
    return descriptor().setParm(job, id(keyword), &v, &descriptor());
  }
  int setVector(const char* keyword, std::vector<double> values) {
    RefArray<double> vector(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
      vector.data()[k] = values[k];
    IFparamValue v;
    v.setRealVector(vector);
    return descriptor().setParm(job, id(keyword), &v, &descriptor());
  }
  // The value comes back even when the question is refused, so a caller that expects a refusal has
  // to pass status.
  IFparamValue ask(const char* keyword, int* status = nullptr) {
    IFparamValue out;
    const int result = descriptor().askQuest(job, id(keyword), &out, job->analysisIndex);
    if (status)
      *status = result;
    return out;
  }
  std::vector<double> askVector(const char* keyword) {
    IFparamValue out = ask(keyword);
    const RefArray<double>* v = out.realVectorOrNull();
    // An answer without a real vector becomes an empty list, which then fails the comparison
    // instead of dereferencing null.
    return v ? std::vector<double>(v->data(), v->data() + v->size()) : std::vector<double>{};
  }
  // A failed ASSERT leaves this helper only; the calling test goes on.
  void prepare() { ASSERT_EQ(descriptor().prepare(c, nullptr, job->analysisIndex, &descriptor()), OK); }

  EngineCircuit c;
  TRANan* job = nullptr;
};

TEST_F(TranJobTest, DescriptorRowHoldsTheTwentyParameters) {
  ASSERT_NE(job, nullptr);
  EXPECT_STREQ(descriptor().name, "TRAN");
  EXPECT_STREQ(descriptor().description, "Transient");
  EXPECT_EQ(descriptor().kind, DescriptorTran);
  EXPECT_EQ(descriptor().jobType, AnalysisTran);
  EXPECT_EQ(job->getAnalysisType(), AnalysisTran);
  // ASSERT, so that the loop below cannot read past a shorter table.
  ASSERT_EQ(descriptor().numParms, 20);
  const struct {
    const char* keyword;
    int type;
  } rows[] = {{"tstart", 0x3004},   {"tstop", 0x3004},         {"tstep", 0x3004},         {"tmax", 0x3004},
              {"uic", 0x3001},      {"delta", 0x1004},         {"rtnstart", 0x3004},      {"rtnstop", 0x3004},
              {"rtnstep", 0x3004},  {"rtnEnabled", 0x1001},    {"rtnMode", 0x1002},       {"fast", 0x3004},
              {"stopTime", 0x2004}, {"snapshot", 0x3104},      {"snapstep", 0x3104},      {"snapmode", 0x3020},
              {"runname", 0x3020},  {"minbreak", 0x1004},      {"tmax_readback", 0x1004}, {"tstep_readback", 0x1004}};
  for (int k = 0; k < 20; ++k) {
    EXPECT_STREQ(descriptor().parms[k].keyword, rows[k].keyword);
    // The ids follow the table order from 1. TranRun sets parameters by these bare numbers, such
    // as 2 for tstop, so a row inserted in the middle would break it.
    EXPECT_EQ(descriptor().parms[k].id, k + 1);
    EXPECT_EQ(descriptor().parms[k].type, rows[k].type) << rows[k].keyword;
  }
}

TEST_F(TranJobTest, TimesAreCheckedAgainstEachOtherAndSign) {
  EXPECT_EQ(set("tstart", 1e-3), E_BADSTARTTIME) << "tstart not below tstop (0)";
  EXPECT_EQ(set("tstop", -1), E_NEGTIME);
  EXPECT_EQ(set("tstop", 1e-3), OK);
  // Equal times are refused too: tstart must lie strictly below tstop.
  EXPECT_EQ(set("tstart", 1e-3), E_BADSTARTTIME);
  EXPECT_EQ(set("tstart", -1e-6), E_NEGTIME);
  EXPECT_EQ(set("tstart", 1e-4), OK);
  // The same rule from the other side: 1e-4 equals the stored tstart, so tstop keeps its 1e-3, as
  // asked further down.
  EXPECT_EQ(set("tstop", 1e-4), E_BADSTARTTIME);
  for (const char* keyword : {"tstep", "tmax", "rtnstart", "rtnstop", "fast"}) {
    EXPECT_EQ(set(keyword, -1e-9), E_NEGTIME) << keyword;
    EXPECT_EQ(set(keyword, 2e-9), OK) << keyword;
    EXPECT_EQ(ask(keyword).real(), 2e-9) << keyword;
  }
  EXPECT_EQ(ask("tstop").real(), 1e-3);
  EXPECT_EQ(ask("tstart").real(), 1e-4);
  // A time that is not finite would have the run go on without end.
  for (const char* keyword : {"tstart", "tstop", "tstep", "tmax", "rtnstart", "rtnstop", "fast"})
    for (const double value : {HUGE_VAL, std::nan("")}) {
      // NaN compares false with everything, so a test for a negative time alone would let it
      // through.
      EXPECT_EQ(set(keyword, value), E_PARMVAL) << keyword << " = " << value;
      EXPECT_TRUE(std::isfinite(ask(keyword).real())) << keyword;
    }
  int status = OK;
  for (const char* readOnly : {"delta", "rtnEnabled", "minbreak", "tmax_readback", "tstep_readback"})
    EXPECT_EQ(set(readOnly, 1.0), E_BADPARM) << readOnly;
  // Built by hand because set() sends a real and this parameter takes an integer.
  IFparamValue mode;
  mode.setInteger(1);
  EXPECT_EQ(descriptor().setParm(job, id("rtnMode"), &mode, &descriptor()), OK) << "asked only, yet settable";
  EXPECT_EQ(ask("rtnMode").integer(), 1);
  ask("stopTime", &status);
  EXPECT_EQ(status, E_BADPARM);
  ask("runname", &status);
  EXPECT_EQ(status, E_BADPARM);
}

TEST_F(TranJobTest, RtnStepEnablesNoiseAndANegativeOneKeepsThePreviousState) {
  EXPECT_EQ(ask("rtnEnabled").integer(), 0);
  EXPECT_EQ(set("rtnstep", 1e-9), OK);
  EXPECT_EQ(ask("rtnEnabled").integer(), 1);
  // The refused value must not switch the noise off: it stays enabled from the 1e-9 before, and
  // the 0 below disables it.
  EXPECT_EQ(set("rtnstep", -1), E_NEGTIME);
  EXPECT_EQ(ask("rtnEnabled").integer(), 1);
  EXPECT_EQ(set("rtnstep", 0), OK);
  EXPECT_EQ(ask("rtnEnabled").integer(), 0);
  EXPECT_EQ(ask("rtnMode").integer(), -1) << "not given";
  EXPECT_EQ(set("tstop", 5e-3), OK);
  EXPECT_EQ(ask("rtnstop").real(), 5e-3) << "rtnstop never set answers tstop";
}

TEST_F(TranJobTest, SnapshotTimesFromAListOrATriple) {
  // The triple is start, stop and step: 1e-3 to 5e-3 by 1e-3 gives the five times 1, 2, 3, 4 and 5
  // ms.
  EXPECT_EQ(setVector("snapstep", {1e-3, 5e-3, 1e-3}), OK);
  const std::vector<double> times = askVector("snapshot");
  ASSERT_EQ(times.size(), 5u) << "the last time is kept";
  for (int k = 0; k < 5; ++k)
    EXPECT_NEAR(times[k], (k + 1) * 1e-3, 1e-15);
  EXPECT_EQ(askVector("snapstep"), (std::vector<double>{1e-3, 5e-3, 1e-3}));
  // A step of 0 is accepted here, where start and stop are equal, and gives that single time.
  EXPECT_EQ(setVector("snapstep", {1e-3, 1e-3, 0}), OK);
  EXPECT_EQ(askVector("snapshot"), std::vector<double>{1e-3});
  EXPECT_EQ(askVector("snapstep"), (std::vector<double>{1e-3, 1e-3, 0}));
  // Three refusals: a start after the stop, two values instead of three, and a negative step.
  EXPECT_EQ(setVector("snapstep", {5e-3, 1e-3, 1e-3}), E_BADTRANSNAPSHOT);
  EXPECT_EQ(setVector("snapstep", {1e-3, 2e-3}), E_BADTRANSNAPSHOT);
  EXPECT_EQ(setVector("snapstep", {1e-3, 2e-3, -1}), E_BADTRANSNAPSHOT);
  EXPECT_EQ(askVector("snapshot"), std::vector<double>{1e-3}) << "a refused triple changes nothing";
  // A plain list replaces the times worked out from the triple.
  EXPECT_EQ(setVector("snapshot", {2e-3, 7e-3}), OK);
  EXPECT_EQ(askVector("snapshot"), (std::vector<double>{2e-3, 7e-3}));
}

TEST_F(TranJobTest, SnapModeAndRunNameTexts) {
  const struct {
    const char* given;
    // Names match without case, and an unknown one such as "other" falls back to dcop without an
    // error.
    const char* asked;
  } modes[] = {{"ALL", "all"}, {"SaveState", "savestate"}, {"dcop", "dcop"}, {"other", "dcop"}};
  for (const auto& m : modes) {
    EXPECT_EQ(setText("snapmode", m.given), OK);
    EXPECT_STREQ(ask("snapmode").string(), m.asked) << m.given;
  }
  EXPECT_EQ(setText("runname", "first run"), OK);
  // Read from the job itself, because asking for runname is refused.
  EXPECT_STREQ(job->runName, "first run");
}

TEST_F(TranJobTest, StopTimeMustLieAfterThePresentTime) {
  c->advanceTime(2e-3);
  EXPECT_EQ(set("stopTime", 1e-3), E_BADPARM);
  EXPECT_EQ(set("stopTime", 2e-3), E_BADPARM);
  // Infinity does lie after the present time, so it needs a refusal of its own.
  EXPECT_EQ(set("stopTime", HUGE_VAL), E_BADPARM);
  EXPECT_EQ(job->tstop, 0.0);
  EXPECT_EQ(set("stopTime", 3e-3), OK);
  EXPECT_EQ(job->tstop, 3e-3);
  // The new stop time reaches the step settings at once, with no call of prepare in between.
  EXPECT_EQ(job->stepParams.tstop, 3e-3);
}

TEST_F(TranJobTest, StepSettingsFromTheJobAndTheOptions) {
  ASSERT_EQ(set("tstop", 1e-3), OK);
  prepare();
  // A reference, so each later prepare shows through it.
  const TranStepParams& p = job->stepParams;
  // For a span of 1e-3 the limit is 0.02 x 1e-3 = 2e-5, and the smallest step follows from it as
  // 1e-7 x 2e-5 = 2e-12.
  EXPECT_DOUBLE_EQ(p.maxStep, 2e-5) << "2% of the span";
  EXPECT_DOUBLE_EQ(p.tstep, 1e-5) << "1% of the span";
  EXPECT_EQ(p.outputAtStepsOnly, 0);
  EXPECT_EQ(p.floorStep, 1e-18);
  EXPECT_DOUBLE_EQ(p.minStep, 2e-12) << "1e-7 x maxStep";
  EXPECT_EQ(p.method, 1);
  EXPECT_EQ(p.maxOrder, 2);
  EXPECT_EQ(c->integMethod, 1);
  EXPECT_DOUBLE_EQ(c->optionBlock->tlMinBreak, 5e-5 * 2e-5);
  EXPECT_DOUBLE_EQ(ask("minbreak").real(), 2e-12);
  EXPECT_DOUBLE_EQ(ask("tmax_readback").real(), 2e-5);
  EXPECT_DOUBLE_EQ(ask("tstep_readback").real(), 1e-5);
  // The settings the source waveforms are prepared with are these.
  TransientStepAccess* access = job;
  // Compares addresses: the sources see the job's own settings and not a copy that could go stale.
  EXPECT_EQ(access->stepSettings(), &job->stepParams);

  ASSERT_EQ(set("tstep", 1e-6), OK);
  ASSERT_EQ(set("tmax", 1e-10), OK);
  c.options().noraw = 1;
  c.options().minTimeStep = 0;
  prepare();
  EXPECT_EQ(p.outputAtStepsOnly, 1);
  EXPECT_DOUBLE_EQ(p.floorStep, 1e-19) << "1e-9 x maxStep below 1e-9";
  // 1e-7 x maxStep would be 1e-17 here, so the expected 1e-14 is a lower limit taking over.
  EXPECT_EQ(p.minStep, 1e-14);
  c.options().minTimeStep = 1e-13;
  prepare();
  EXPECT_EQ(p.floorStep, 1e-13);
  EXPECT_DOUBLE_EQ(p.minStep, 1e-12) << "at least 10 x floorStep";
  c.options().delmax = 3e-6;
  // Takes back the 1e-10 given above, so that the limit comes from delmax.
  ASSERT_EQ(set("tmax", 0), OK);
  prepare();
  EXPECT_EQ(p.maxStep, 3e-6);
}

// The order is held to what the method allows: trap 5 becomes 2, gear 9 becomes 6 and gear 0
// becomes 1. An unknown method runs as trapezoidal with a warning.
TEST_F(TranJobTest, MethodAndOrderFromTheOptions) {
  ASSERT_EQ(set("tstop", 1e-3), OK);
  const struct {
    const char* method;
    int maxOrd;
    int expectedMethod;
    int expectedOrder;
    bool warned;
  } cases[] = {{"trap", 5, 1, 2, false}, {"gear", 5, 2, 5, false},     {"GEAR", 9, 2, 6, false},
               {"gear", 0, 2, 1, false}, {"TRAPezoid", 2, 1, 2, false}, {"euler", 2, 1, 2, true}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.method);
    c.options().method = t.method;
    c.options().maxOrd = t.maxOrd;
    // The cases share one circuit whose warnings pile up, so the count before prepare is
    // subtracted.
    const std::size_t warningsBefore = warningTexts(c).size();
    prepare();
    EXPECT_EQ(job->stepParams.method, t.expectedMethod);
    EXPECT_EQ(job->stepParams.maxOrder, t.expectedOrder);
    const std::vector<std::string> warnings = warningTexts(c);
    ASSERT_EQ(warnings.size() - warningsBefore, t.warned ? 1u : 0u);
    if (t.warned) {
      EXPECT_EQ(warnings.back(), "Unknown integration method 'euler'. Using TRAPEZOIDAL RULE");
    }
  }
}

TEST_F(TranJobTest, FastStartUpRampsTheTolerancesBackToNormal) {
  c.options().reltol = 1e-3;
  c.options().fastRelTol = 1e-2;
  JOB* created = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorTran, "Transient", &created, ".tran"), OK);
  // The fixture's job was made before these options were set; the helpers work on the new one from
  // here on.
  job = dynamic_cast<TRANan*>(created);
  ASSERT_EQ(set("tstop", 10e-3), OK);
  ASSERT_EQ(set("fast", 1e-3), OK);
  prepare();
  EXPECT_EQ(c->optionBlock->reltol, 1e-2) << "relaxed from the start";
  job->rampFastTolerances(0.9e-3);
  EXPECT_EQ(c->optionBlock->reltol, 1e-2);
  // Half-way between the relaxed 1e-2 and the normal 1e-3 is (1e-2 + 1e-3) / 2 = 5.5e-3.
  job->rampFastTolerances(0.975e-3);
  EXPECT_NEAR(c->optionBlock->reltol, 5.5e-3, 1e-12) << "half-way back";
  job->rampFastTolerances(1.1e-3);
  EXPECT_EQ(c->optionBlock->reltol, 1e-3);
  job->checkFastDone(0.99e-3);
  EXPECT_FALSE(job->fastDone);
  // Reaching the fast time exactly is enough to end the start-up.
  job->checkFastDone(1e-3);
  EXPECT_TRUE(job->fastDone);
  // A value the ramp would not produce at the next time, so any write by it would show.
  c.options().reltol = 7e-3;
  job->rampFastTolerances(0.96e-3);
  EXPECT_EQ(c->optionBlock->reltol, 7e-3) << "untouched once done";
}

} // namespace
