// Host services that reach the running job: transient step settings and
// "uic", and the discontinuity reports of devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/OptionBlock.h"
#include "kernel/expr/ExpressionServices.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/IterationData.h"
#include "loadservices/tests/EngineTestCircuit.h"
#include "loadservices/tests/TransientTestJob.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/MessageHandler.h"

namespace {

// The tests put a job in place as the circuit's current one and check what the services for
// devices and expressions then answer. The step services work through the current job's
// TransientStepAccess and fall back to neutral answers when there is none. A discontinuity report
// writes a mark into a reserved state entry and notes a name; CKThasDiscontinuity looks for marks
// in the present and earlier points. The entry is reserved by the local-data phase at job start,
// so reports count only after that phase has run.
class OperatingPointTestJob final : public JOB {
public:
  using JOB::JOB;
  bool isFinalStep(Circuit*) override { return true; }
  // The class does not derive from TransientStepAccess either, so there is no step interface for
  // CKTtransientJob to return.
  int getAnalysisType() override { return AnalysisDCOP; }
};

TEST(TransientJobAccessTest, AnswersComeFromTheRunningTransientJobOnly) {
  EngineTestCircuit circuit;
  EXPECT_FALSE(CKTisUicTransient(circuit));
  EXPECT_EQ(devif_GetMinTimeStep(circuit), 0.0);
  // No job is current yet, so there is nothing to limit and the call only has to return.
  devif_LimitMaxStep(circuit, 1e-9);
  EXPECT_FALSE(CKTisUicTransient(nullptr));

  OperatingPointTestJob op(circuit);
  {
    CurrentJobScope scope(circuit, &op);
    EXPECT_EQ(CKTtransientJob(circuit), nullptr);
    EXPECT_EQ(devif_GetMinTimeStep(circuit), 0.0);
  }
  // Declared before its scope, so the job outlives its time as the current job.
  TransientTestJob tran(circuit, 2e-12);
  CurrentJobScope scope(circuit, &tran);
  EXPECT_FALSE(CKTisUicTransient(circuit));
  // The job's flag is changed while it is current, and the next answer follows it.
  tran.uic = true;
  EXPECT_TRUE(CKTisUicTransient(circuit));
  EXPECT_EQ(devif_GetMinTimeStep(circuit), 2e-12);
  devif_LimitMaxStep(circuit, 1e-9);
  EXPECT_EQ(tran.stepLimit, 1e-9);
  // The job keeps the smaller of two limits, so 1e-10 would replace 1e-9 if it arrived. The
  // unchanged limit shows that requests during a pseudo-transient are not passed on.
  circuit->inPseudoTransient = true;
  devif_LimitMaxStep(circuit, 1e-10);
  EXPECT_EQ(tran.stepLimit, 1e-9);
}

// Jobs of one type and of others in turn: each answer is that job's own.
TEST(TransientJobAccessTest, AlternatingJobsEachAnswerForThemselves) {
  EngineTestCircuit circuit;
  OperatingPointTestJob op(circuit);
  TransientTestJob first(circuit, 1e-12), second(circuit, 3e-12);
  for (int round = 0; round < 2; ++round) {
    // The sequence changes between two jobs of one type as well as between types, and a second
    // round repeats it, so an answer remembered from an earlier job would show.
    for (JOB* job : std::vector<JOB*>{&first, &second, &op, &second, &first}) {
      CurrentJobScope scope(circuit, job);
      // The cast back to the concrete class lets the compiler adjust the address to the second
      // base, which need not lie where the JOB base does.
      TransientStepAccess* expected = job == &op ? nullptr : static_cast<TransientTestJob*>(job);
      EXPECT_EQ(CKTtransientJob(circuit), expected);
    }
  }
}

class DiscontinuityTest : public ::testing::Test {
protected:
  DiscontinuityTest() {
    // Three entries are in use before the phase runs, so the reserved one has to be appended as
    // index 3.
    circuit->numStates = 3;
    NullMessageHandler handler;
    runLocalDataPhase(circuit, &job, 0, &handler);
    slot = CKTlocalData<IterationData>(circuit)->stateSlot;
  }
  // Fills a list with the given names, lets the service work on it and returns what is left, which
  // shows whether earlier names are kept, preceded or replaced.
  std::vector<std::string> names(std::initializer_list<const char*> before = {}) {
    YList<YString> out;
    for (const char* name : before)
      out.add(YString(name));
    CKTgetDiscontinuityNames(circuit, out);
    std::vector<std::string> result;
    for (const YString& name : out)
      result.emplace_back(name.view());
    return result;
  }

  EngineTestCircuit circuit;
  TransientTestJob job{circuit};
  int slot = -1;
};

TEST_F(DiscontinuityTest, JobStartReservesOneStateEntry) {
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(circuit->numStates, 4);
}

TEST_F(DiscontinuityTest, ReportsMarkThePointAndANewPassClearsThem) {
  circuit->integOrder = 1;
  EXPECT_FALSE(CKThasDiscontinuity(circuit));
  devif_ReportDiscontinuity(circuit, "S1");
  EXPECT_EQ(circuit->states[0][slot], 1.0);
  EXPECT_TRUE(CKThasDiscontinuity(circuit));
  // A new pass may no longer switch at this point, so the mark and the names of the last pass both
  // go.
  CKTlocalData<IterationData>(circuit)->beginIteration(circuit);
  EXPECT_EQ(circuit->states[0][slot], 0.0);
  EXPECT_FALSE(CKThasDiscontinuity(circuit));
  // With nothing reported, the caller's list is left alone.
  EXPECT_EQ(names({"kept"}), std::vector<std::string>{"kept"});
}

TEST_F(DiscontinuityTest, MarksOfEarlierPointsCountUpToOrderPlusOne) {
  circuit->integOrder = 2;
  // Order 2 looks at points 0 to 3, so a mark three points back still counts, while the same mark
  // in point 4 does not.
  circuit->states[3][slot] = 1.0;
  EXPECT_TRUE(CKThasDiscontinuity(circuit));
  circuit->states[3][slot] = 0.0;
  circuit->states[4][slot] = 1.0;
  EXPECT_FALSE(CKThasDiscontinuity(circuit));
}

TEST_F(DiscontinuityTest, ExpressionFunctionsReachTheServicesAfterInit) {
  // The expression side is connected to these services by the "Init" functions, so they have to
  // run before the first call.
  executeAutoFunction("Init");
  CKTsignalDiscontinuity(circuit, "B7");
  EXPECT_EQ(circuit->states[0][slot], 1.0);
  EXPECT_EQ(names(), std::vector<std::string>{"B7"});
  circuit->time = 1e-6;
  circuit->timeStep = 1e-7;
  EXPECT_TRUE(CKTrequestTempBreak(circuit, 2e-6)) << "a time ahead is queued";
  int id = 0;
  EXPECT_EQ(devif_GetBreak(circuit, 0, &id, nullptr, nullptr), 2e-6);
}

TEST_F(DiscontinuityTest, NamesComeOnceWithoutRegardToCase) {
  // Both spellings name one source, and the later one is kept.
  CKTreportDiscontinuity(circuit, "S1");
  devif_ReportDiscontinuity(circuit, "s1");
  EXPECT_EQ(names({"old"}), std::vector<std::string>{"s1"}) << "one name replaces the list";
  CKTreportDiscontinuity(circuit, "B2");
  // A null name is a valid report and is listed as an empty one.
  CKTreportDiscontinuity(circuit, nullptr);
  std::vector<std::string> got = names({"old"});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got.back(), "old");
  // With several names the new ones go before the old entries in no promised order, so all but the
  // last are sorted before comparing.
  std::sort(got.begin(), got.end() - 1);
  EXPECT_EQ(got, (std::vector<std::string>{"", "B2", "s1", "old"})) << "the newest spelling";
}

TEST(DiscontinuityWithoutJobTest, ReportsBeforeAReservedEntryAreIgnored) {
  // The local-data phase is left out here, so no state entry exists that a mark could be written
  // to.
  EngineTestCircuit circuit;
  devif_ReportDiscontinuity(circuit, "S1");
  EXPECT_FALSE(CKThasDiscontinuity(circuit));
  YList<YString> out;
  CKTgetDiscontinuityNames(circuit, out);
  EXPECT_TRUE(out.isEmpty());
}

} // namespace
