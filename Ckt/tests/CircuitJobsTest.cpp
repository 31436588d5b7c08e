// The job slots of a circuit: creation by descriptor kind, replacement,
// finding by kind, destruction with the circuit, and the final-step query.
#include "Ckt/CircuitJobs.h"

#include <gtest/gtest.h>

#include <string>

#include "Ckt/device/IFparamInfo.h"
#include "Ckt/device/IFparamValue.h"

#include "Ckt/SimErrorCode.h"
#include "Ckt/tests/TestCircuit.h"

namespace {

// Exercises job creation, lookup and teardown with fake analyses registered as descriptors.
// createJob builds a FakeJob that reports its template argument as the analysis type, and
// destroyJob counts deletions in this global. The counter outlives each test, so the tests that
// check it reset it first. Most tests use the three descriptors the fixture registers; the
// parameter test puts a sweep that answers questions over the plain one.
int destroyed = 0;

class FakeJob : public JOB {
public:
  FakeJob(Circuit* c, int type) : JOB(c), type_(type) {}
  // Only a transient job says yes, so a non-zero devif_IsFinalStep shows that the transient job
  // was asked and not the sweep job.
  bool isFinalStep(Circuit*) override { return type_ == AnalysisTran; }
  int getAnalysisType() override { return type_; }

private:
  int type_;
};

// The descriptor stores a plain function pointer, which can carry no data, so the analysis type is
// fixed as a template argument.
template <int Type>
JOB* createJob(Circuit* c, int, const AnalysisDescriptor*) {
  return new FakeJob(c, Type);
}
void destroyJob(JOB* job) {
  ++destroyed;
  delete job;
}

constexpr AnalysisDescriptor kAC{DescriptorAC, "AC", "AC", 0, nullptr, createJob<AnalysisAC>, destroyJob,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, AnalysisAC};
constexpr AnalysisDescriptor kTran{DescriptorTran, "TRAN", "Transient", 0, nullptr, createJob<AnalysisTran>,
                                   destroyJob, nullptr, nullptr, nullptr, nullptr, nullptr, AnalysisTran};
constexpr AnalysisDescriptor kSweep{DescriptorSweep, "Sweep", "Sweep Specification", 0, nullptr,
                                    createJob<AnalysisSweep>, destroyJob, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, AnalysisSweep};

class CircuitJobs : public ::testing::Test {
protected:
  // The first argument is the registration index, which the tests expect back as the job's
  // analysisIndex: 0 for AC and 3 for transient.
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
  // The sweep job has a slot of its own, so creating it leaves the AC job current.
  EXPECT_EQ(c->currentJob, acJob);

  JOB* tranJob = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorTran, "tran", &tranJob, ""), OK);
  // AC and transient share the current slot. The count of exactly 1 also shows that the sweep job
  // was left alone.
  EXPECT_EQ(destroyed, 1) << "the AC job went";
  EXPECT_EQ(c->currentJob, tranJob);
  EXPECT_EQ(c->sweepJob, sweepJob);
  EXPECT_EQ(tranJob->analysisIndex, 3);

  JOB* none = reinterpret_cast<JOB*>(1);
  EXPECT_EQ(CKTcreateJob(c, 5, "x", &none, ""), E_NOTFOUND);
  EXPECT_EQ(CKTcreateJob(c, DescriptorNoise, "x", &none, ""), E_NOTFOUND) << "no noise analysis registered";
}

TEST_F(CircuitJobs, FindingByKind) {
  TestCircuit c;
  JOB* out = nullptr;
  // With no jobs at all, even the kind that matches anything finds nothing.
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
    // A non-null marker that is never dereferenced. It makes the AC case prove that a failed
    // search writes null instead of leaving the pointer untouched.
    out = reinterpret_cast<JOB*>(1);
    EXPECT_EQ(CKTfindJob(c, &out, k.kind), k.result) << k.kind;
    EXPECT_EQ(out, k.job) << k.kind;
  }
  // The output pointer is optional, so a caller can simply ask whether a job of that kind exists.
  EXPECT_EQ(CKTfindJob(c, nullptr, DescriptorTran), OK);
}

TEST_F(CircuitJobs, JobsGoWithTheCircuitAndAnswerTheFinalStep) {
  destroyed = 0;
  {
    // The inner scope makes the circuit go away before the counter is checked.
    TestCircuit c;
    // A circuit without a job answers 0 and does not fail.
    EXPECT_EQ(devif_IsFinalStep(c), 0);
    JOB* job = nullptr;
    CKTcreateJob(c, DescriptorTran, "t", &job, "");
    CKTcreateJob(c, DescriptorSweep, "s", &job, "");
    EXPECT_EQ(devif_IsFinalStep(c), 1);
  }
  // One deletion for each slot, although the test kept no pointer to the transient job: the
  // circuit owns its jobs.
  EXPECT_EQ(destroyed, 2);
  // Destroying a null job must simply return.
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
    // Overwrites the text at the same length before the string goes, so a job that had merely kept
    // the pointer would not match below.
    line.assign(line.size(), 'x');
  }
  EXPECT_STREQ(job->analysisLine, ".tran 1n 1u");
}

// One text and one integer parameter, so that both outcomes of paramAsInteger can be tested. The
// ids 1 and 2 are what askSweep receives.
constexpr IFparamInfo kSweepParms[] = {
    {"param", 1, IF_STRING | IF_ASK | IF_SET, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"monte", 2, IF_INTEGER | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
};

// Id 1 answers with text and any other id with 5, so a wrong id shows up as the wrong kind of
// value.
int askSweep(JOB*, int id, IFparamValue* value, int) {
  if (id == 1)
    value->setString("temp");
  else
    value->setInteger(5);
  return OK;
}

// The count of 2 has to match the rows of kSweepParms.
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

  // Uses index 6 again, as the fixture's plain sweep does, and comes before the sweep job is
  // created so that this job gets the parameters and the ask operation.
  AnalysisDescriptorRegistration asking{6, &kAskingSweep};
  JOB* sweepJob = nullptr;
  CKTcreateJob(c, DescriptorSweep, "s", &sweepJob, "");
  // The upper-case keyword finds "param", so the match ignores case.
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
  EXPECT_EQ(JOB::paramAsInteger(sweepJob, "param"), 0);
  EXPECT_EQ(JOB::paramAsInteger(sweepJob, "sens"), 0);
  EXPECT_EQ(JOB::paramAsInteger(tranJob, "monte"), 0);
  EXPECT_EQ(JOB::paramAsInteger(nullptr, "monte"), 0);
}

// Three null arguments are enough to build a record, and newPoint is the one flag checked here
// that starts out true.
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
