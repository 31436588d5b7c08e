// Analysis parameters of the current job, asked by name through its descriptor.
#include <gtest/gtest.h>

#include "kernel/AnalysisJob.h"
#include "devices/AnalysisParamQuery.h"
#include "devices/tests/ParamTestDevices.h"

using namespace paramtest;

namespace {

// A minimal job with fixed answers; the fixture adds the index and name that the queries look at.
class TestJob : public JOB {
public:
  using JOB::JOB;
  bool isFinalStep(Circuit*) override { return false; }
  int getAnalysisType() override { return AnalysisTran; }
};

// "tstep" twice: the later entry cannot be asked, so the earlier one answers.
constexpr IFparamInfo kTranParms[] = {
    {"tstep", 1, IF_REAL | IF_ASK | IF_SET, "PT_SECOND", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
    {"maxiter", 2, IF_INTEGER | IF_ASK, "PT_NONE", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"TSTEP", 3, IF_REAL | IF_ASK, "PT_SECOND", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
    {"points", 4, IF_REALVEC | IF_ASK, "PT_SECOND", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
};

// Id 3, the second "TSTEP" entry, has no branch and falls through to E_BADPARM; that forces the
// query back to the entry with id 1.
int askTran(JOB*, int id, IFparamValue* value, int) {
  if (id == 1) {
    value->setReal(1e-6);
    return OK;
  }
  if (id == 2) {
    value->setInteger(40);
    return OK;
  }
  if (id == 4) {
    // An empty vector is enough, since the test looks at the parameter's type and not at its
    // contents.
    value->setRealVector(RefArray<double>());
    return OK;
  }
  return E_BADPARM;
}

// The 4 is the length of kTranParms and has to change with the table. askTran is the one callback
// supplied.
constexpr AnalysisDescriptor kTran = {
    DescriptorTran, "TRAN", "transient", 4, kTranParms, nullptr, nullptr, nullptr, askTran, nullptr, nullptr,
    nullptr,        AnalysisTran};

class AnalysisParamQuery : public ::testing::Test {
protected:
  // The index 3 links the two: the descriptor is registered under it and the job refers to it, so
  // both must stay equal.
  AnalysisParamQuery() : registration(3, &kTran), job(env.circuit()) {
    job.analysisIndex = 3;
    job.jobName = "tran1";
  }
  // The job member is destroyed before env, so the circuit must let go of its pointer first.
  ~AnalysisParamQuery() override { env.circuit()->currentJob = nullptr; }

  // The declaration order matters: job is built from env.circuit(), so env has to be constructed
  // before it and outlive it.
  CircuitOn env;
  AnalysisDescriptorRegistration registration;
  TestJob job;
};

TEST_F(AnalysisParamQuery, NothingWithoutACurrentJob) {
  // The pointer starts out non-null so that the check below proves that a failed lookup clears it.
  JOB* out = &job;
  EXPECT_FALSE(CKTcurrentJob(env.circuit(), &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(CKTalternateJob(nullptr, &out));
  double x = 0;
  EXPECT_FALSE(devif_GetAnalysisParam(env.circuit(), DescriptorTran, "tstep", &x));
  const char* name = nullptr;
  const char* jobName = nullptr;
  EXPECT_FALSE(devif_GetAnalysisName(env.circuit(), &name, &jobName));
}

TEST_F(AnalysisParamQuery, RealParametersOfTheRightAnalysisOnly) {
  env.circuit()->currentJob = &job;
  double x = 0;
  // The mixed case matches both "tstep" and "TSTEP", so this also covers the fallback from the
  // later entry to the earlier one.
  EXPECT_TRUE(devif_GetAnalysisParam(env.circuit(), DescriptorTran, "TStep", &x));
  EXPECT_DOUBLE_EQ(x, 1e-6);
  // The name exists, but the current job is a transient one, so a query for another analysis must
  // fail.
  EXPECT_FALSE(devif_GetAnalysisParam(env.circuit(), DescriptorAC, "tstep", &x));
  EXPECT_FALSE(devif_GetAnalysisParam(env.circuit(), DescriptorTran, "nosuch", &x));

  // An integer parameter exists but is not real.
  IFparamValue value;
  int type = 0;
  // The general query returns the value with its type, which separates a parameter of the wrong
  // type from one that does not exist.
  EXPECT_TRUE(CKTfindAnalysisParam(env.circuit(), DescriptorTran, "maxiter", &value, &type));
  EXPECT_EQ(value.integer(), 40);
  EXPECT_EQ(type & IF_VALUETYPE_MASK, IF_INTEGER);
  EXPECT_FALSE(devif_GetAnalysisParam(env.circuit(), DescriptorTran, "maxiter", &x));
  // Nor is a real vector, though its type has the real bit.
  EXPECT_TRUE(CKTfindAnalysisParam(env.circuit(), DescriptorTran, "points", &value, &type));
  // Set to a value the query would not produce, so the check afterwards shows that a refused query
  // leaves the output alone.
  x = 5;
  EXPECT_FALSE(devif_GetAnalysisParam(env.circuit(), DescriptorTran, "points", &x));
  EXPECT_EQ(x, 5);

  const char* name = nullptr;
  const char* jobName = nullptr;
  EXPECT_TRUE(devif_GetAnalysisName(env.circuit(), &name, &jobName));
  EXPECT_STREQ(name, "TRAN");
  EXPECT_STREQ(jobName, "tran1");
}

} // namespace
