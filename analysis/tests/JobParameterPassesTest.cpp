// The job's parameter passes over the expression-valued parameters of real
// resistors: which levels the set-up and each kind of step evaluate, what is
// applied once, failures that fail the pass while the others still run, the
// circuit-dependent refusal, and the random-variable keys of a parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/CktSymbolTable.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/expr/ParameterExpressionPasses.h"
#include "analysis/job/JobParameterPasses.h"
#include "analysis/tests/StepKindIterator.h"
#include "analysis/tests/StatisticalServicesScope.h"
#include "devices/resistors/Resistor.h"
#include "devices/support/ParamRows.h"
#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;
using engine_test::StatisticalServicesScope;
using engine_test::StepIterator;
using engine_test::StepKind;

namespace {

int step(PassiveCircuit& c, StepKind kind) {
  return CKTevaluateStepParameters(c, nullptr, YRef<SweepIterator>(new StepIterator(kind)));
}

// A resistor whose resistance is the expression `text`.
DEVinstance* resistor(PassiveCircuit& c, const char* name, const char* text) {
  DEVinstance* r = c.add("Resistor", name, {"a", "0"});
  IFparamValue value;
  value.setExpression(text);
  EXPECT_EQ(devif_SetInstanceParam(c, "resistance", r, &value, -1), OK);
  return r;
}

double resistance(DEVinstance* r) { return resInstance(r).resistance; }

std::vector<std::string> errors(PassiveCircuit& c) {
  std::vector<std::string> out;
  for (const YString& text : CKTgetErrorList(c)->errors.texts)
    out.push_back(text.str());
  return out;
}

// A constant is applied at set-up and never again; an expression of a swept
// parameter at set-up and at every plain step, but not at a statistical one.
TEST(JobParameterPasses, LevelsOfTheSetUpAndOfEachKindOfStep) {
  const StatisticalServicesScope statistics;
  struct Case {
    StepKind kind;
    double sweptAfterStep; // R2's resistance after s went to 4
  };
  for (const Case t : {Case{StepKind::Parameter, 400}, Case{StepKind::MonteCarlo, 200},
                       Case{StepKind::Sensitivity, 200}, Case{StepKind::WorstCase, 200}}) {
    SCOPED_TRACE(static_cast<int>(t.kind));
    PassiveCircuit c;
    CKTdefineConstant(c, "k", 3.0);
    CKTdefineParam(c, "s", 2.0);
    DEVinstance* constant = resistor(c, "R1", "2*k");
    DEVinstance* swept = resistor(c, "R2", "s*100");
    ASSERT_EQ(CKTsetupStepParameters(c, nullptr), OK);
    EXPECT_EQ(resistance(constant), 6.0);
    EXPECT_EQ(resistance(swept), 200.0);

    resInstance(constant).resistance = 0; // to see whether a step applies it again
    ASSERT_EQ(CKTsetParamValue(c, "s", 4.0), 0);
    ASSERT_EQ(step(c, t.kind), OK);
    EXPECT_EQ(resistance(constant), 0.0);
    EXPECT_EQ(resistance(swept), t.sweptAfterStep);
    EXPECT_TRUE(errors(c).empty());
  }
}

TEST(JobParameterPasses, ModelExpressionsAreEvaluatedToo) {
  PassiveCircuit c;
  CKTdefineParam(c, "s", 2.0);
  DEVmodel* model = c.model("Resistor", "rm");
  c.add(model, "R1", {"a", "0"});
  IFparamValue value;
  value.setExpression("s/4");
  ASSERT_EQ(CKTsetModelParam(c, model, paramFieldId(offsetof(RESmodel, r)), &value, -1), OK);
  ASSERT_EQ(CKTsetupStepParameters(c, nullptr), OK);
  EXPECT_EQ(resModel(model).r, 0.5);
  ASSERT_EQ(CKTsetParamValue(c, "s", 6.0), 0);
  ASSERT_EQ(step(c, StepKind::Parameter), OK);
  EXPECT_EQ(resModel(model).r, 1.5);
}

// A failing expression fails the pass and is reported once; the others are
// still evaluated, and the failed one is not tried again.
TEST(JobParameterPasses, FailuresFailThePassAndTheOthersStillRun) {
  struct Case {
    const char* text;
    const char* message; // the start of the one error
  };
  const Case cases[] = {
      {"2*nosuch", "Instance 'R1', parameter 'resistance': Cannot evaluate expression '2*nosuch'\nUnknown parameter"},
      {"v(a)*2", "Instance 'R1', parameter 'resistance': Cannot evaluate expression 'v(a)*2'\nCircuit dependent "
                 "variables (e.g. v(node)) are not allowed in instance or model parameters"},
      {"1+", "Instance 'R1', parameter 'resistance': Cannot evaluate expression '1+'\n"},
      // An evaluation failure: the job must not run on a stale value.
      {"acos(2*s)", "Instance 'R1', parameter 'resistance': Cannot evaluate expression 'acos(2*s)'\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    PassiveCircuit c;
    CKTdefineParam(c, "s", 2.0);
    resistor(c, "R1", t.text);
    DEVinstance* good = resistor(c, "R2", "s*100");
    EXPECT_EQ(CKTsetupStepParameters(c, nullptr), ER_GENERAL);
    EXPECT_EQ(resistance(good), 200.0);
    std::vector<std::string> texts = errors(c);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(t.message, 0), 0u) << texts[0];
    EXPECT_EQ(step(c, StepKind::Parameter), OK) << "a reported expression is not tried again";
    EXPECT_EQ(errors(c).size(), 1u);
  }
}

TEST(JobParameterPasses, KeysOfADeviceParameter) {
  struct Case {
    const char* lot; // null: none
    bool tolerance;
    bool match;
    int vectorIndex;
    bool isInstance;
    std::string paramKey, lotKey;
  };
  const std::string tol = "/Tol:" + YString(0.1).str();
  const std::string match = "/Match:" + YString(2.0).str();
  const Case cases[] = {
      {nullptr, false, false, -1, true, "Refdes:R1/Inst:Resistor/DevParam:resistance", ""},
      {"L1", true, true, -1, true, "Refdes:R1" + tol + match + "/Inst:Resistor/DevParam:resistance",
       "Lot:L1/Inst:Resistor"},
      {nullptr, false, true, 3, false, "Refdes:R1" + match + "/Model:Resistor/DevParam:resistance/VectorIndex:3", ""},
  };
  for (const Case& t : cases) {
    PassiveCircuit c;
    DEVinstance* r = c.add("Resistor", "R1", {"a", "0"});
    DEVinstanceRare& rare = r->ext->ensureRare();
    rare.lot = t.lot ? CKTinternName(c, t.lot) : nullptr;
    rare.tol = 0.1;
    rare.tolGiven = t.tolerance;
    rare.match = 2.0;
    rare.matchGiven = t.match;
    const ParameterExpression expression("1", paramFieldId(offsetof(RESinstance, resistance)), t.vectorIndex, 0,
                                         r->model, r);
    RandomKeyContext keys;
    CKTbuildParameterKeys(c, expression, "Resistor", r, t.isInstance, keys);
    EXPECT_EQ(keys.paramKey.str(), t.paramKey);
    EXPECT_EQ(keys.deviceKey.str(), std::string("Refdes:R1/") + (t.isInstance ? "Inst" : "Model") + ":Resistor");
    EXPECT_EQ(keys.lotKey.str(), t.lotKey);
    EXPECT_EQ(keys.lotParamKey.str(), t.lotKey.empty() ? "" : t.lotKey + "/DevParam:resistance");
  }
}

} // namespace
