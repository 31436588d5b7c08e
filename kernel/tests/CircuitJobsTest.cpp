// The job slots of a circuit: creation by descriptor kind, replacement,
// finding by kind, destruction with the circuit, the final-step query, and
// the job parameters by keyword as the expression engine reads and sets them.
#include "kernel/CircuitJobs.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"

#include "kernel/SimErrorCode.h"
#include "kernel/expr/JobFlagAccess.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Runs the job functions against fake analyses. Descriptors name create and destroy functions that
// build and delete a FakeJob, and registering a descriptor in a slot lets CKTcreateJob find it by
// kind. Tests about parameters register a further descriptor with its own parameter table and ask
// or set functions. The callbacks report through two globals, the count of destroyed jobs and the
// last identifier set, which outlive a single test; a test that needs a known starting value
// resets them first.
int destroyed = 0;

// Holds its analysis type as a value, so one class serves for all the fake analyses. Only the
// transient type reports a final step, which lets a test tell which job answered the query.
class FakeJob : public JOB {
public:
  FakeJob(Circuit* c, int type) : JOB(c), type_(type) {}
  bool isFinalStep(Circuit*) override { return type_ == AnalysisTran; }
  int getAnalysisType() override { return type_; }

private:
  int type_;
};

// The type is a template argument, so that each instantiation is an ordinary function a constexpr
// descriptor can name, with the type already bound.
template <int Type>
JOB* createJob(Circuit* c, int, const AnalysisDescriptor*) {
  return new FakeJob(c, Type);
}
// Counts the call as well as deleting, so a test can see that a job was released through its
// descriptor.
void destroyJob(JOB* job) {
  ++destroyed;
  delete job;
}

// The 0 and null before the create function mean no parameters; the two nulls after destroyJob
// mean no set and no ask operation.
constexpr AnalysisDescriptor kAC{DescriptorAC, "AC", "AC", 0, nullptr, createJob<AnalysisAC>, destroyJob,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, AnalysisAC};
constexpr AnalysisDescriptor kTran{DescriptorTran, "TRAN", "Transient", 0, nullptr, createJob<AnalysisTran>,
                                   destroyJob, nullptr, nullptr, nullptr, nullptr, nullptr, AnalysisTran};
constexpr AnalysisDescriptor kSweep{DescriptorSweep, "Sweep", "Sweep Specification", 0, nullptr,
                                    createJob<AnalysisSweep>, destroyJob, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, AnalysisSweep};

// The registrations are members, so they exist before a test body starts and outlast the circuit
// declared in it. The numbers 0, 3 and 6 are the slots that come back as a job's analysisIndex.
class CircuitJobs : public ::testing::Test {
protected:
  AnalysisDescriptorRegistration ac{0, &kAC};
  AnalysisDescriptorRegistration tran{3, &kTran};
  AnalysisDescriptorRegistration sweep{6, &kSweep};
};

TEST_F(CircuitJobs, CreatingReplacesTheJobOfTheSameSlot) {
  TestCircuit c;
  destroyed = 0;
  JOB* acJob = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorAC, "ac run", &acJob, ".ac dec 10 1 1k"), OK);
  EXPECT_EQ(c->currentJob, acJob);
  EXPECT_EQ(acJob->analysisIndex, 0);
  EXPECT_STREQ(acJob->jobName, "ac run");
  EXPECT_STREQ(acJob->analysisLine, ".ac dec 10 1 1k");

  JOB* sweepJob = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorSweep, "sweep", &sweepJob, ""), OK);
  EXPECT_EQ(c->sweepJob, sweepJob);
  // The sweep has a place of its own beside the current job, so creating it replaces nothing.
  EXPECT_EQ(c->currentJob, acJob);

  JOB* tranJob = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorTran, "tran", &tranJob, ""), OK);
  // The count is 1, not 2: the transient job displaces the AC job and leaves the sweep alone.
  EXPECT_EQ(destroyed, 1) << "the AC job went";
  EXPECT_EQ(c->currentJob, tranJob);
  EXPECT_EQ(c->sweepJob, sweepJob);
  EXPECT_EQ(tranJob->analysisIndex, 3);

  JOB* none = reinterpret_cast<JOB*>(1);
  EXPECT_EQ(CKTcreateJob(c, 5, "x", &none, ""), E_NOTFOUND);
  EXPECT_EQ(CKTcreateJob(c, DescriptorNoise, "x", &none, ""), E_NOTFOUND) << "no noise analysis registered";
}

// A circuit keeps a current job and a sweep job side by side. Asking for any kind gives the
// current job, here the transient one, even though the sweep was created later.
TEST_F(CircuitJobs, FindingByKind) {
  TestCircuit c;
  JOB* out = nullptr;
  EXPECT_EQ(CKTfindJob(c, &out, DescriptorAny), E_NOTFOUND);
  JOB* tranJob = nullptr;
  JOB* sweepJob = nullptr;
  CKTcreateJob(c, DescriptorTran, "t", &tranJob, "");
  CKTcreateJob(c, DescriptorSweep, "s", &sweepJob, "");
  const struct {
    int kind;
    int result;
    JOB* job;
  } cases[] = {{DescriptorAny, OK, tranJob},
               {DescriptorTran, OK, tranJob},
               {DescriptorSweep, OK, sweepJob},
               {DescriptorAC, E_NOTFOUND, nullptr}};
  for (const auto& k : cases) {
    // A non-null marker goes in before each call, so the null expected for the AC kind shows that
    // a failed search clears the output.
    out = reinterpret_cast<JOB*>(1);
    EXPECT_EQ(CKTfindJob(c, &out, k.kind), k.result) << k.kind;
    EXPECT_EQ(out, k.job) << k.kind;
  }
  // The output may be null when only the existence of a job matters.
  EXPECT_EQ(CKTfindJob(c, nullptr, DescriptorTran), OK);
}

TEST_F(CircuitJobs, JobsGoWithTheCircuitAndAnswerTheFinalStep) {
  destroyed = 0;
  {
    TestCircuit c;
    EXPECT_EQ(devif_IsFinalStep(c), 0);
    JOB* job = nullptr;
    CKTcreateJob(c, DescriptorTran, "t", &job, "");
    // Reusing the variable loses the pointer to the transient job, which does no harm because the
    // circuit owns both jobs.
    CKTcreateJob(c, DescriptorSweep, "s", &job, "");
    // The 1 comes from the transient job; the sweep's own isFinalStep returns false.
    EXPECT_EQ(devif_IsFinalStep(c), 1);
  }
  // Both the current job and the sweep were destroyed when the circuit left the scope.
  EXPECT_EQ(destroyed, 2);
  CKTdestroyJob(nullptr);
}

// The job keeps its own copy of the analysis line: callers hand over the text
// of a netlist line that goes before the job does.
TEST_F(CircuitJobs, JobKeepsACopyOfItsAnalysisLine) {
  TestCircuit c;
  JOB* job = nullptr;
  {
    std::string line = ".tran 1n 1u";
    ASSERT_EQ(CKTcreateJob(c, DescriptorTran, "t", &job, line.c_str()), OK);
    // Overwrites the characters before the string goes, so that a job that had kept the pointer
    // could not still show the old text by chance.
    line.assign(line.size(), 'x');
  }
  EXPECT_STREQ(job->analysisLine, ".tran 1n 1u");
}

constexpr IFparamInfo kSweepParms[] = {
    {"param", 1, IF_STRING | IF_ASK | IF_SET, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"monte", 2, IF_INTEGER | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
};

// Identifier 1 gives a text and any other gives 5, so callers must pass identifiers taken from
// kSweepParms.
int askSweep(JOB*, int id, IFparamValue* value, int) {
  if (id == 1)
    value->setString("temp");
  else
    value->setInteger(5);
  return OK;
}

constexpr AnalysisDescriptor kAskingSweep{DescriptorSweep, "Sweep", "Sweep Specification", 2, kSweepParms,
                                          createJob<AnalysisSweep>, destroyJob, nullptr, askSweep, nullptr, nullptr,
                                          nullptr, AnalysisSweep};

TEST_F(CircuitJobs, ParametersAreFoundByKeywordAndAsked) {
  TestCircuit c;
  JOB* tranJob = nullptr;
  CKTcreateJob(c, DescriptorTran, "t", &tranJob, "");
  const IFparamInfo* info = nullptr;
  EXPECT_FALSE(tranJob->findParam("param", &info)) << "the transient descriptor has no parameters";
  IFparamValue value;
  EXPECT_EQ(tranJob->askParam(1, &value), E_BADPARM) << "and no ask operation";

  // Takes the same kind and slot 6 as the fixture's plain sweep, so the sweep job created next has
  // the two parameters.
  AnalysisDescriptorRegistration asking{6, &kAskingSweep};
  JOB* sweepJob = nullptr;
  CKTcreateJob(c, DescriptorSweep, "s", &sweepJob, "");
  // The table spells it "param": keywords match without regard to case.
  ASSERT_TRUE(sweepJob->findParam("PARAM", &info));
  EXPECT_EQ(info->id, 1);
  EXPECT_FALSE(sweepJob->findParam("sens", &info));
  ASSERT_EQ(sweepJob->askParam(1, &value), OK);
  EXPECT_STREQ(value.string(), "temp");
  ASSERT_TRUE(sweepJob->findParam("monte", &info));
  ASSERT_EQ(sweepJob->askParam(info->id, &value), OK);
  EXPECT_EQ(value.integer(), 5);

  // As integers: the integer parameter, nothing for a text, an unknown
  // keyword, a job without the parameter, or no job.
  EXPECT_EQ(JOB::paramAsInteger(sweepJob, "monte"), 5);
  // The ask itself succeeds with "temp", but a text counts as 0, the same answer as for an unknown
  // keyword.
  EXPECT_EQ(JOB::paramAsInteger(sweepJob, "param"), 0);
  EXPECT_EQ(JOB::paramAsInteger(sweepJob, "sens"), 0);
  EXPECT_EQ(JOB::paramAsInteger(tranJob, "monte"), 0);
  EXPECT_EQ(JOB::paramAsInteger(nullptr, "monte"), 0);
}

// A noise analysis whose parameters have one of each kind, and whose set
// operation records what reached it.
constexpr IFparamInfo kNoiseParms[] = {
    {"steps", 1, IF_INTEGER | IF_ASK | IF_SET, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"start", 2, IF_REAL | IF_ASK | IF_SET, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"linear", 3, IF_FLAG | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"output", 4, IF_STRING | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
};

int lastSetId = 0;

int askNoise(JOB*, int id, IFparamValue* value, int) {
  switch (id) {
  case 1: value->setInteger(7); break;
  case 2: value->setReal(2.5e3); break;
  case 3: value->setInteger(1); break;
  default: value->setString("v(out)"); break;
  }
  return OK;
}

// The identifier is stored before it is judged, so a refused one shows in lastSetId too. Only
// identifier 1 is accepted.
int setNoise(JOB*, int id, IFparamValue*, const AnalysisDescriptor*) {
  lastSetId = id;
  return id == 1 ? OK : E_BADPARM;
}

constexpr AnalysisDescriptor kNoise{DescriptorNoise, "NOISE", "Noise", 4, kNoiseParms, createJob<AnalysisNoise>,
                                    destroyJob, setNoise, askNoise, nullptr, nullptr, nullptr, AnalysisNoise};

TEST_F(CircuitJobs, EveryJobAnswersTheIdParameterWithACopyOfItsText) {
  TestCircuit c;
  AnalysisDescriptorRegistration noise{5, &kNoise};
  JOB* job = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorNoise, "n", &job, ""), OK);
  const IFparamInfo* info = nullptr;
  ASSERT_TRUE(job->findParam("ID", &info)) << "besides the analysis' own parameters";
  // The id parameter belongs to the job itself and is absent from kNoiseParms, so it is found with
  // any analysis.
  EXPECT_EQ(info->id, kJobIdParam);
  EXPECT_EQ(info->type, IF_STRING | IF_ASK | IF_SET);
  EXPECT_STREQ(info->physicalType, "PT_UNKNOWN");

  IFparamValue value;
  {
    std::string text = "first run";
    value.setString(text.c_str());
    ASSERT_EQ(job->setParam(kJobIdParam, &value), OK);
    // Spoils the caller's text, so the checks below pass only if setParam copied it.
    text.assign(text.size(), 'x');
  }
  IFparamValue asked;
  ASSERT_EQ(job->askParam(kJobIdParam, &asked), OK);
  EXPECT_STREQ(asked.string(), "first run") << "the job keeps its own copy";
  EXPECT_STREQ(job->label, "first run");

  value.setInteger(3);
  // A refused value must leave the earlier label in place, which the next check confirms.
  EXPECT_EQ(job->setParam(kJobIdParam, &value), E_BADPARM_TYPE) << "only a text can be an id";
  EXPECT_STREQ(job->label, "first run");

  // Other identifiers go to the analysis' set operation, whose answer counts.
  EXPECT_EQ(job->setParam(1, &value), OK);
  EXPECT_EQ(lastSetId, 1);
  // setNoise refuses identifier 2, and its code reaches the caller unchanged.
  EXPECT_EQ(job->setParam(2, &value), E_BADPARM);
  JOB* tranJob = nullptr;
  CKTcreateJob(c, DescriptorTran, "t", &tranJob, "");
  EXPECT_EQ(tranJob->setParam(1, &value), E_BADPARM) << "an analysis without a set operation";
  EXPECT_EQ(tranJob->setParam(kJobIdParam, &asked), OK) << "the id needs none";
}

// Integers, reals and flags convert both ways: 7 reads as 7.0, and 2.5e3 reads as 2500. Texts, the
// id among them, and unknown keywords read as 0, so a 0 does not show that a parameter exists.
TEST_F(CircuitJobs, ParametersAsNumbersByKeyword) {
  TestCircuit c;
  AnalysisDescriptorRegistration noise{5, &kNoise};
  JOB* job = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorNoise, "n", &job, ""), OK);
  const struct {
    const char* name;
    double real;
    int integer;
  } cases[] = {{"steps", 7.0, 7},  {"START", 2.5e3, 2500}, {"linear", 1.0, 1},
               {"output", 0.0, 0}, {"id", 0.0, 0},         {"nothing", 0.0, 0}};
  for (const auto& k : cases) {
    EXPECT_EQ(JOB::paramAsReal(job, k.name), k.real) << k.name;
    EXPECT_EQ(JOB::paramAsInteger(job, k.name), k.integer) << k.name;
  }
  EXPECT_EQ(JOB::paramAsReal(nullptr, "steps"), 0.0);
  EXPECT_EQ(JOB::paramAsInteger(nullptr, "steps"), 0);
}

// The expression engine asks the jobs themselves: nothing has to be installed.
TEST_F(CircuitJobs, TheExpressionEngineReadsAndSetsJobFlags) {
  TestCircuit c;
  EXPECT_FALSE(CKTisStatisticalRun(static_cast<const Circuit*>(c))) << "no job";
  AnalysisDescriptorRegistration asking{6, &kAskingSweep};
  JOB* sweepJob = nullptr;
  CKTcreateJob(c, DescriptorSweep, "s", &sweepJob, "");
  // The flag counts as set because askSweep answers 5 for "monte", which is not zero.
  EXPECT_TRUE(jobParamIsSet(sweepJob, "monte"));
  EXPECT_FALSE(jobParamIsSet(sweepJob, "sens")) << "a parameter the analysis lacks";
  EXPECT_TRUE(CKTisStatisticalRun(static_cast<const Circuit*>(c))) << "a Monte Carlo sweep";

  AnalysisDescriptorRegistration noise{5, &kNoise};
  JOB* job = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorNoise, "n", &job, ""), OK);
  // An earlier test may have left 1 here, which would spoil both checks that follow.
  lastSetId = 0;
  jobSetIntegerParam(job, "nothing", 1);
  EXPECT_EQ(lastSetId, 0) << "a parameter the analysis lacks is not set";
  jobSetIntegerParam(job, "STEPS", 1);
  // The keyword "STEPS" was resolved to identifier 1 before the set operation was called.
  EXPECT_EQ(lastSetId, 1);
}

// Needs no registered analysis, hence no fixture. A fresh record built from three nulls already
// counts as being at a new point, while its other flags are off.
TEST(JobRunRecord, StartsEmpty) {
  JobRunRecord record(nullptr, nullptr, nullptr);
  EXPECT_TRUE(record.newPoint);
  EXPECT_FALSE(record.multiStep);
  EXPECT_FALSE(record.biasUnchanged);
  EXPECT_EQ(record.savedState, nullptr);
  EXPECT_FALSE(record.iterator);
  EXPECT_TRUE(record.text.isEmpty());
}

} // namespace
