// The shared sweep parameters as set and asked back, and the points that the
// value-sweep iterators set up from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "analysis/multistep/SweepGroups.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/swept/SweepOperatingPoint.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/SweptFixture.h"

namespace {

using engine_test::setJobFlag;
using engine_test::setJobParam;

// Follows the shared sweep settings from keyword to stored rule to finished points. Values are set
// by keyword and read back through the job's own parameter lookup, which may answer in another
// form than the one given. The iterator factory turns the stored rule into points, or into a
// failed status with error messages, and the tests then advance or restart what it returns.
// Further tests cover the step history, the rotation of state vectors, sweep labels and the group
// names that a run records. A fresh circuit for each row of the sweep tables keeps settings and
// errors from carrying over.
IFparamValue ask(JOB* job, const char* keyword) {
  const IFparamInfo* info = nullptr;
  IFparamValue out;
  EXPECT_TRUE(job->findParam(keyword, &info)) << keyword;
  EXPECT_EQ(job->askParam(info->id, &out), OK) << keyword;
  return out;
}

// An answer that holds no real vector comes back as an empty list, so it shows up as a mismatch in
// the caller's comparison. The values are copied because the vector is reached through the local
// answer.
std::vector<double> askVector(JOB* job, const char* keyword) {
  const IFparamValue out = ask(job, keyword);
  const RefArray<double>* v = out.realVectorOrNull();
  return v ? std::vector<double>(v->data(), v->data() + v->size()) : std::vector<double>{};
}

// The keyword asked for may differ from the one set, which shows that the rules share their
// storage. A "lin" of 2 points from 0 to 4 has one interval, so "stp" answers with a step of 4.
TEST(SweepParameters, SteppingRulesAreStoredAndAskedBack) {
  struct Case {
    const char* keyword;
    std::vector<double> given;
    const char* askedKeyword;
    std::vector<double> asked;
  };
  // The comparison is exact. Two "stp" values 0 and 5 give the step 5 / 50 = 0.1, and a "dec"
  // count of 10.7 is cut to 10, not rounded to 11.
  const Case cases[] = {
      {"lin", {3, 0, 1}, "lin", {2, 0, 1}},      // intervals, not points
      {"lin", {1, 0, 1}, "lin", {1, 0, 1}},      // one point: the whole span is the step
      {"lin", {2, 0, 4}, "stp", {0, 4, 4}},
      {"stp", {2}, "stp", {2, 0, 0}},            // one value: no stop and no step
      {"stp", {0, 5}, "stp", {0, 5, 0.1}},       // two values: a fiftieth of the span
      {"stp", {0, 5, 0.5, 9}, "stp", {0, 5, 0.5}}, // values beyond the third change nothing
      {"dec", {10.7, 1, 1e3}, "dec", {10, 1, 1e3}},
      {"oct", {4, 2, 16}, "oct", {4, 2, 16}},
      {"list", {3, 1, 2}, "list", {3, 1, 2}},
  };
  for (const Case& c : cases) {
    engine_test::SweptRun r;
    JOB* job = r.create(DescriptorDC, "DC Sweep");
    ASSERT_EQ(setJobParam(job, c.keyword, c.given), OK) << c.keyword;
    EXPECT_EQ(askVector(job, c.askedKeyword), c.asked) << c.keyword;
  }
}

TEST(SweepParameters, SharedRowsAnswerLikeTheirTable) {
  engine_test::SweptRun r;
  JOB* ac = r.create(DescriptorAC, "Small signal AC");
  // "lin" needs three values: a count, a start and a stop.
  EXPECT_EQ(setJobParam(ac, "lin", {3, 0}), E_FEWPARAM);
  EXPECT_EQ(setJobFlag(ac, "sweep"), E_BADPARM) << "listed, but not a parameter one can set";
  EXPECT_STREQ(ask(ac, "sensid").string(), "sweep_ac");
  EXPECT_STREQ(ask(ac, "mode").string(), "Freq");
  IFparamValue five;
  five.setInteger(5);
  setJobParam(ac, "runstart", five);
  // The keyword counts runs from 1 and the field from 0, so 5 is stored as 4 and answered as 5
  // again.
  EXPECT_EQ(static_cast<SWEEPan*>(ac)->runStart, 4);
  EXPECT_EQ(ask(ac, "runstart").integer(), 5);

  JOB* sweep = r.create(DescriptorSweep, "Sweep Analysis");
  EXPECT_EQ(sweep->getAnalysisType(), AnalysisSweep);
  // The AC job was created just before this one, hence "ac".
  EXPECT_STREQ(ask(sweep, "sensid").string(), "ac") << "the type of the job current at its making";
  // The order matters: the model has to be known before "param" is set.
  setJobParam(sweep, "model", "qn");
  setJobParam(sweep, "param", "bf");
  EXPECT_STREQ(ask(sweep, "mode").string(), "Model") << "a parameter after the model names the model's parameter";
  EXPECT_STREQ(ask(sweep, "label").string(), "qn");
}

TEST(SweepParameters, IteratorPointsFollowTheSteppingRule) {
  struct Case {
    const char* rule;
    std::vector<double> values;
    std::vector<double> points;
  };
  // A step of zero is accepted here only because start and stop coincide, leaving one point. For
  // "dec" the first value is the points per decade: 2 over the two decades from 1 to 100 gives 4
  // intervals, so 5 points a factor of sqrt(10) apart. "oct" from 8 to 1 goes downwards, halving
  // each time.
  const Case cases[] = {
      {"stp", {0, 0.3, 0.1}, {0, 0.1, 0.2, 0.3}}, // the stop on the grid within rounding is a point
      {"stp", {0, 0.3, -0.1}, {0, 0.1, 0.2, 0.3}}, // a step away from the stop is turned round
      {"stp", {0.2, 0, 0.1}, {0.2, 0.1, 0}},
      {"stp", {1, 1, 0}, {1}},
      {"stp", {0, 1, 0.3}, {0, 0.3, 0.6, 0.9}},    // a step that does not divide the span stops short
      {"stp", {0, 1, -0.1}, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
      {"stp", {1, 0, 0.1}, {1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0}},
      {"list", {3, 1, 2}, {3, 1, 2}},
      {"dec", {2, 1, 100}, {1, 3.1622776601683795, 10, 31.622776601683793, 100}},
      {"oct", {1, 8, 1}, {8, 4, 2, 1}},
  };
  for (const Case& c : cases) {
    engine_test::SweptRun r;
    JOB* job = r.create(DescriptorDC, "DC Sweep");
    // Sweeping the temperature needs no device or model, so an empty circuit is enough.
    setJobFlag(job, "temp");
    setJobParam(job, c.rule, c.values);
    YRef<SweepIterator> it = CKTcreateSweepIterator(r.c, nullptr, job, 1);
    ASSERT_EQ(it->status, OK);
    std::vector<double> got;
    // Without a run context the iterator moves through its values but applies none of them.
    for (; !it->isFinished(); it->advance(r.c, nullptr, true))
      got.push_back(it->getValue());
    // This must stop the test on a mismatch, because the loop below indexes the expected points by
    // the size of the received ones.
    ASSERT_EQ(got.size(), c.points.size()) << c.rule;
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], c.points[k], 1e-12 * (1 + std::abs(c.points[k]))) << c.rule << " " << k;
  }
}

TEST(SweepParameters, UnusableSteppingIsReported) {
  struct Case {
    const char* rule;
    std::vector<double> values;
    std::vector<std::string> messages;
  };
  // The checks do not stop at the first problem: a start of 0 together with 0 points per decade
  // yields both messages, in this order. For the count, 1e12 points per decade over three decades
  // would be 3e12 intervals, and a step of 1e-12 over a span of 1 would be 1e12.
  const Case cases[] = {
      {"stp", {0, 1, 0}, {"Zero step size in SWEEP specification"}},
      {"dec", {10, -1, 10}, {"Start and stop must be non-zero and of the same sign for a DECADE or OCTAVE sweep"}},
      {"dec",
       {0, 0, 10},
       {"Start and stop must be non-zero and of the same sign for a DECADE or OCTAVE sweep",
        "Number of points per decade must be >0 for a DECADE or OCTAVE sweep"}},
      // More points than a sweep can count, instead of an overflowing count.
      {"dec", {1e12, 1, 1e3}, {"Too many points per interval"}},
      {"stp", {0, 1, 1e-12}, {"Too many points per interval"}},
  };
  for (const Case& c : cases) {
    engine_test::SweptRun r;
    JOB* job = r.create(DescriptorDC, "DC Sweep");
    setJobFlag(job, "temp");
    setJobParam(job, c.rule, c.values);
    // Failure is carried in the status of the returned iterator, not by a null reference.
    EXPECT_EQ(CKTcreateSweepIterator(r.c, nullptr, job, 1)->status, ER_GENERAL) << c.rule;
    EXPECT_EQ(engine_test::errorTexts(r.c), c.messages);
  }
}

// The point count of a share is the index just past its last point, not the number of points in
// it. Ten points over three runs split into 4, 3 and 3, so the second run starts at index 4 and
// ends at 7.
TEST(SweepParameters, RunSharesTakeTheirPartOfThePoints) {
  struct Case {
    int cores, core, start, count;
    int firstIndex, pointCount;
    double firstValue;
  };
  const Case cases[] = {
      {3, 1, 0, -1, 4, 7, 4},  // 10 points over 3 runs: this one takes 4, 5 and 6
      {3, 0, 0, -1, 0, 4, 0},
      {1, 0, 3, 2, 3, 5, 3},   // "runstart" 4 with "runcount" 2
      {1, 0, 3, -1, 0, 10, 0}, // "runstart" without "runcount": every point, the first one starting
  };
  for (const Case& c : cases) {
    engine_test::SweptRun r;
    JOB* job = r.create(DescriptorDC, "DC Sweep");
    setJobFlag(job, "temp");
    // Starting at 0 with a step of 1 makes each value equal to its index, so the two can be
    // checked against each other.
    setJobParam(job, "stp", {0, 9, 1});
    auto* swept = static_cast<SWEEPan*>(job);
    swept->runNumCores = c.cores;
    swept->runCoreId = c.core;
    // Set directly on the job, these count from 0: a start of 3 is what "runstart" 4 stores. A
    // count of -1 means that none was given.
    swept->runStart = c.start;
    swept->runCount = c.count;
    YRef<SweepIterator> it = CKTcreateSweepIterator(r.c, nullptr, job, 1);
    EXPECT_EQ(it->index, c.firstIndex);
    EXPECT_TRUE(it->isAtStartPoint());
    EXPECT_EQ(it->pointCount, c.pointCount);
    EXPECT_EQ(it->getValue(), c.firstValue);
    // A later outer step starts the share again at its own first point.
    while (!it->isFinished())
      it->advance(r.c, nullptr, true);
    // Restart must return to the start of the share. Going back to index 0 would run points that
    // belong to another share.
    it->restart(r.c, nullptr);
    EXPECT_EQ(it->index, c.firstIndex);
    EXPECT_TRUE(it->isAtStartPoint());
    EXPECT_EQ(it->getValue(), c.firstValue);
    EXPECT_EQ(it->pointCount, c.pointCount);
  }
  engine_test::SweptRun r;
  JOB* job = r.create(DescriptorDC, "DC Sweep");
  setJobFlag(job, "temp");
  setJobParam(job, "stp", {0, 9, 1});
  // Zero is not the same as -1: it asks for no runs, so the iterator is finished from the
  // beginning and the error says so.
  static_cast<SWEEPan*>(job)->runCount = 0;
  EXPECT_TRUE(CKTcreateSweepIterator(r.c, nullptr, job, 1)->isFinished());
  EXPECT_EQ(engine_test::errorTexts(r.c), std::vector<std::string>{"Multi-step analysis aborted: nothing to do"});
}

// Sweeping a device's value moves the bias point unless the value is one
// that only the small-signal and transient loads see.
TEST(SweepParameters, DeviceSweepAltersTheBiasUnlessTheValueIsACapacitance) {
  struct Case {
    const char* device;
    bool altersBias;
  };
  // Both devices are present in both cases, so only the choice of the swept one can change the
  // outcome.
  for (const Case& c : {Case{"R1", true}, Case{"C1", false}}) {
    engine_test::SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 0.0);
    r.resistor("R1", "in", "out", 1e3);
    r.c.set(r.c.add("Capacitor", "C1", {"out", "0"}), "capacitance", 1e-6);
    r.create(DescriptorDC, "DC Sweep");
    JOB* sweep = r.create(DescriptorSweep, "Sweep Analysis");
    setJobParam(sweep, "device", c.device);
    setJobParam(sweep, "list", {1, 2});
    YRef<SweepIterator> it = CKTcreateSweepIterator(r.c, nullptr, sweep, 0);
    ASSERT_EQ(it->status, OK) << c.device;
    // The flag is settled when the iterator is created; no step has been applied yet.
    EXPECT_EQ(it->altersBias, c.altersBias) << c.device;
  }
}

TEST(SweepOperatingPoint, StepHistoryAndStateRotation) {
  engine_test::EngineCircuit c;
  // A zero step fills the older entries with 1 instead of 0, while a non-zero step fills all seven
  // with itself.
  CKTinitStepHistory(c, 0.0);
  EXPECT_EQ(std::vector<double>(c->previousSteps, c->previousSteps + 7),
            (std::vector<double>{0, 1, 1, 1, 1, 1, 1}));
  CKTinitStepHistory(c, 0.25);
  EXPECT_EQ(std::vector<double>(c->previousSteps, c->previousSteps + 7), std::vector<double>(7, 0.25));

  for (const int maxOrd : {2, 7}) {
    c.options().maxOrd = maxOrd;
    // The order option decides how many of the vectors take part in the rotation, so the
    // expectations use this count rather than a fixed number.
    const int n = CKTstateVectorCount(c);
    // One number per vector is enough, because only the addresses are compared.
    double slots[8] = {};
    for (int k = 0; k < 8; ++k)
      c->states[k] = &slots[k];
    // The rotation moves pointers. With four vectors in use the order 0, 1, 2, 3 would become 3,
    // 0, 1, 2, and the slots from n on must keep theirs.
    CKTrotateSweepStates(c);
    EXPECT_EQ(c->states[0], &slots[n - 1]) << maxOrd;
    for (int k = 1; k < n; ++k)
      EXPECT_EQ(c->states[k], &slots[k - 1]) << maxOrd;
    for (int k = n; k < 8; ++k)
      EXPECT_EQ(c->states[k], &slots[k]) << maxOrd;
    // The slots end with this pass of the loop but the circuit lives on, so it must not keep their
    // addresses.
    for (double*& s : c->states)
      s = nullptr;
  }
}

} // namespace

namespace {

// A parameter's label is its name after a "#", and a model's is the model name with the parameter
// in brackets.
TEST(SweepGroups, SweepLabelNamesTheSweptQuantity) {
  struct Case {
    int sweepType;
    const char* label;
    int physType;
  };
  const Case cases[] = {
      {SweepTypeParam, "#rload", 0},   {SweepTypeModel, "qn(bf)", 0}, {SweepTypeTemp, "Temperature", 22},
      {SweepTypeFreq, "Frequency", 5}, {SweepTypeRepeat, "Count", 1}, {SweepTypeSensitivity, "case", 1},
      {SweepTypeWorstCase, "wc", 1},   {SweepTypeNone, "", -7},
  };
  for (const Case& c : cases) {
    engine_test::SweptRun r;
    auto* job = static_cast<SWEEPan*>(r.create(DescriptorDC, "DC Sweep"));
    job->paramName = c.sweepType == SweepTypeModel ? "bf" : "rload";
    job->modelName = "qn";
    job->sweepType = c.sweepType;
    // The preset values show what gets written. With no sweep type the label is still cleared,
    // while the type number keeps its -7.
    YString label("stale");
    std::int32_t physType = -7;
    sweepLabel(*job, r.c, &label, &physType);
    EXPECT_EQ(std::string(label.c_str()), c.label);
    EXPECT_EQ(physType, c.physType) << c.label;
  }
}

TEST(SweepGroups, JobLabelRecordsTheGroupNamesInTheRunContext) {
  engine_test::SweptRun r;
  r.source("Vsource", "V1", "in", "0", 1.0, 1.0);
  r.resistor("R1", "in", "0", 1e3);
  JOB* job = r.create(DescriptorAC, "Small signal AC");
  setJobParam(job, "id", "first");
  ASSERT_EQ(r.run(), OK);
  // The operating point takes the first group and the AC sweep the second, so the job's own group
  // is number 2.
  EXPECT_STREQ(job->groupName, "group2");
  EXPECT_STREQ(job->dcOpGroupName, "group1");
  // The record is looked up by the job's "id" and holds the analysis group first, then the
  // operating point's.
  const StringTriple* recorded = r.context.analysisGroups("first");
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->first, "group2");
  EXPECT_EQ(recorded->second, "group1");
}

} // namespace
