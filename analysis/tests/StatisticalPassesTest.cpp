// The statistical half of the job's parameter passes, with recording stand-ins
// of the statistical analyses: the order of the set-up, when the key-collecting
// pass runs and that it assigns nothing, what each kind of step evaluates and
// with which pass state, the refusal without statistical analyses, and
// failures that fail the set-up while every other step still runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/InstanceLookup.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/StatisticalServices.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/job/JobParameterPasses.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/tests/StatisticalServicesScope.h"
#include "analysis/tests/StepKindIterator.h"
#include "devices/ModelCreation.h"
#include "devices/tests/ParamTestDevices.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace statistical_passes_test {

using namespace paramtest;
using engine_test::StatisticalServicesScope;
using engine_test::StepIterator;
using engine_test::StepKind;

namespace {

// What the passes did, in order: "R1=120" a value given to a device, "fits R1"
// the fit test of model switching, "draw 0.2 [collect]" a tolerance function
// called with its tolerance, the rest calls of the statistical services.
std::vector<std::string> events;
bool tolerancesSucceed = true;

// The pass state that the last draw saw.
struct SeenPass {
  bool nonStatistical = true;
  bool collectOnly = false;
  std::string modeName;
  double span = -1;
  SweepIterator* sweep = nullptr;
};
SeenPass seen;
// The parameter key of the last draw of each tolerance.
std::map<double, std::string> paramKeys;

std::string number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

int loggedParam(Circuit* c, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  events.push_back(std::string(instance->name) + "=" + number(value->real()));
  return resParam(c, id, value, instance, select);
}
int loggedModelParam(Circuit* c, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select) {
  events.push_back(std::string(model->name) + "=" + number(value->real()));
  return resModParam(c, id, value, model, select);
}
bool loggedFits(Circuit* c, DEVinstance* instance, DEVmodel* model) {
  events.push_back(std::string("fits ") + instance->name);
  return resFits(c, instance, model);
}

struct LoggedResistor : ResDevice {
  LoggedResistor() {
    DEVparam = loggedParam;
    DEVmodParam = loggedModelParam;
    DEVmodelFits = loggedFits;
  }
};

// The draw registers its variable in a collecting pass, as the statistical
// functions do, and gives 1 + tolerance.
double recordDraw(double tolerance, double, double, DistributionScope* scope) {
  MonteCarloContext& pass = *scope->monteCarlo;
  events.push_back("draw " + number(tolerance) + (pass.collectOnly ? " collect" : ""));
  seen = {pass.nonStatistical != 0, pass.collectOnly != 0, pass.modeName.str(), pass.span,
          CKTpassSweepIterator(pass)};
  paramKeys[tolerance] = scope->keys ? scope->keys->paramKey.str() : "";
  if (pass.collectOnly) {
    const YString name("PDF:gausslim/" + number(tolerance));
    pass.keyTable().add(name, RandomVarEntry{name, 0, YRef<ToleranceUseList>::make()});
  }
  return 1 + tolerance;
}

StatisticalOperations recordingOperations() {
  StatisticalOperations operations;
  operations.CKTmcGausslim = recordDraw;
  return operations;
}

StatisticalPassServices recordingServices() {
  StatisticalPassServices s;
  s.CKTapplyInstanceTolerances = [](Circuit*) {
    events.push_back("tolerances");
    return tolerancesSucceed;
  };
  s.CKTsplitStatisticalModels = [](Circuit*, bool*) { events.push_back("split"); };
  s.resetToNominal = [](Circuit*) { events.push_back("nominal"); };
  s.setVariables = [](Circuit*, RandomKeyTable& keys) { events.push_back("variables " + number(keys.size())); };
  s.CKTrandomVarName = [](Circuit*, int index) {
    events.push_back("name " + number(index));
    return YString("var" + number(index));
  };
  s.setWorstCaseStep = [](Circuit*, int step, const YString& merit) {
    events.push_back("worst case " + number(step) + " " + merit.str());
  };
  s.applySensitivityStep = [](Circuit*, int step) { events.push_back("sensitivity " + number(step)); };
  return s;
}

// R1 (resistance 100*gausslim(0.2), level 2) on model "m" (scale
// 2*gausslim(0.3)) of family "fam"; R2 (s*100*gausslim(0.5), level 3) on a
// model outside any family; the parameter p = gausslim(0.1) and the swept s.
class StatisticalPasses : public ::testing::Test {
protected:
  void SetUp() override {
    freshCircuit();
    installStatisticalOperations(recordingOperations());
    tolerancesSucceed = true;
    seen = SeenPass{};
  }
  void freshCircuit() {
    env = std::make_unique<CircuitOn>(&device);
    c = env->circuit();
  }
  // The run kind comes first: whether a distribution is kept is decided when
  // an expression is first classified.
  void build(SweepType sweepType, SweepType currentType = SweepTypeNone) {
    if (currentType != SweepTypeNone)
      jobOfKind(DescriptorAC, currentType);
    jobOfKind(DescriptorSweep, sweepType);
    // Models go to the head of their list: m is visited first.
    ASSERT_EQ(CKTcreateModel(c, 0, &plain, "plain", "", "", false), OK);
    ASSERT_EQ(CKTcreateModel(c, 0, &m, "m", "fam", "", false), OK);
    paramtest::resModel(m)->high = 10;
    r1 = instance(m, "R1", "100*gausslim(0.2)");
    instance(plain, "R2", "s*100*gausslim(0.5)");
    IFparamValue scale;
    scale.setExpression("2*gausslim(0.3)");
    ASSERT_EQ(CKTsetModelParam(c, m, kScale, &scale, -1), OK);
    ASSERT_EQ(CKTdefineParam(c, "s", 2.0), OK);
    define("p", "gausslim(0.1)");
    events.clear();
  }
  void jobOfKind(int descriptor, SweepType type) {
    JOB* job = nullptr;
    ASSERT_EQ(CKTcreateJob(c, descriptor, "job", &job, ""), OK);
    auto* swept = static_cast<SWEEPan*>(job);
    swept->sweepType = type;
    swept->iterationCount = 5;
    swept->span = 0.05;
  }
  DEVinstance* instance(DEVmodel* model, const char* name, const char* text) {
    DEVinstance* created = nullptr;
    EXPECT_EQ(CKTcreateInstance(c, model, &created, name, false), OK);
    res(created)->width = 1;
    IFparamValue value;
    value.setExpression(text);
    EXPECT_EQ(devif_SetInstanceParam(c, "resistance", created, &value, -1), OK);
    return created;
  }
  void define(const char* name, const char* text) {
    INPparseTree* tree = nullptr;
    ExprMessageList messages;
    INPparseTree::create(c, text, &tree, messages, ParseTreeOptions());
    ASSERT_NE(tree, nullptr) << text;
    ASSERT_EQ(CKTdefineParameter(c, tree, name, text, "test", false, false), OK);
  }
  double param(const char* name) {
    double value = 0;
    EXPECT_EQ(CKTgetParamValue(c, name, &value), OK);
    return value;
  }
  int step(StepKind kind) {
    return CKTevaluateStepParameters(c, nullptr, YRef<SweepIterator>(new StepIterator(kind)));
  }
  std::vector<std::string> errors() {
    std::vector<YString> texts;
    CKTgetErrors(c, &texts);
    std::vector<std::string> out;
    for (const YString& text : texts)
      out.push_back(text.str());
    return out;
  }
  bool logged(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  const StatisticalServicesScope statistics{recordingServices()};
  LoggedResistor device;
  std::unique_ptr<CircuitOn> env;
  Circuit* c = nullptr;
  DEVmodel* m = nullptr;
  DEVmodel* plain = nullptr;
  DEVinstance* r1 = nullptr;
};

TEST_F(StatisticalPasses, SetUpOrder) {
  build(SweepTypeSensitivity);
  ASSERT_EQ(CKTsetupStepParameters(c, nullptr), OK);
  // Tolerances; levels 1 to 3 with distributions at 1 (parameters, instances,
  // models); model switching; the split; the keys of models, instances and
  // parameters; the random-variable table.
  const std::vector<std::string> expected = {
      "tolerances", "R1=100", "R2=200", "m=2", "fits R1", "split", "draw 0.3 collect", "draw 0.2 collect",
      "draw 0.5 collect", "draw 0.1 collect", "nominal", "variables 4"};
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(seen.nonStatistical);
  EXPECT_EQ(seen.sweep, nullptr) << "a set-up pass has no sweep";
  // The collecting pass stored nothing.
  EXPECT_EQ(res(r1)->resistance, 100.0);
  EXPECT_EQ(paramtest::resModel(m)->scale, 2.0);
  EXPECT_EQ(param("p"), 1.0);
  EXPECT_TRUE(errors().empty());
}

TEST_F(StatisticalPasses, KeysAreCollectedOnlyWhenAsked) {
  struct Case {
    const char* name;
    SweepType sweep;
    SweepType current;
    bool overrideOption;
    bool collects;
  };
  const Case cases[] = {
      {"Monte Carlo sweep", SweepTypeMonteCarlo, SweepTypeNone, false, false},
      {"Monte Carlo sweep, overrideMCbug704", SweepTypeMonteCarlo, SweepTypeNone, true, true},
      {"Monte Carlo job", SweepTypeNone, SweepTypeMonteCarlo, false, false},
      {"sensitivity sweep", SweepTypeSensitivity, SweepTypeNone, false, true},
      {"sensitivity job", SweepTypeNone, SweepTypeSensitivity, false, true},
      {"worst-case sweep", SweepTypeWorstCase, SweepTypeNone, false, true},
      {"worst-case job", SweepTypeNone, SweepTypeWorstCase, false, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    freshCircuit();
    build(t.sweep, t.current);
    env->options().overrideMCbug704 = t.overrideOption ? 1 : 0;
    ASSERT_EQ(CKTsetupStepParameters(c, nullptr), OK);
    EXPECT_TRUE(logged("tolerances"));
    EXPECT_EQ(logged("draw 0.2 collect"), t.collects);
    EXPECT_EQ(logged("nominal"), t.collects);
    EXPECT_EQ(logged("variables 4"), t.collects);
  }
}

TEST_F(StatisticalPasses, EachKindOfStep) {
  struct Case {
    StepKind kind;
    SweepType sweep;
    std::vector<std::string> events;
    std::string modeName;
    double span;
  };
  const std::vector<std::string> drawn = {"draw 0.1", "draw 0.2", "R1=120", "draw 0.3", "m=2.6"};
  auto with = [&](std::vector<std::string> before, std::vector<std::string> after) {
    before.insert(before.end(), drawn.begin(), drawn.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  const Case cases[] = {
      // Level 3 only, distributions at 1; no model switching in a Monte Carlo sweep.
      {StepKind::Parameter, SweepTypeMonteCarlo, {"R2=400"}, "", 0},
      {StepKind::Parameter, SweepTypeSensitivity, {"R2=400", "fits R1"}, "", 0},
      // Level 2 with live draws; the step number is the value truncated.
      {StepKind::MonteCarlo, SweepTypeMonteCarlo, with({}, {}), "", 0},
      {StepKind::MonteCarlo, SweepTypeNone, with({}, {}), "", 0},
      {StepKind::Sensitivity, SweepTypeSensitivity, with({"name 3"}, {"sensitivity 3", "fits R1"}), "var3", 0.05},
      {StepKind::WorstCase, SweepTypeWorstCase, with({"worst case 3 gain"}, {"fits R1"}), "", 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(static_cast<int>(t.kind));
    SCOPED_TRACE(t.sweep);
    freshCircuit();
    // A Monte Carlo step in a run that the current job makes statistical.
    build(t.sweep, t.sweep == SweepTypeNone ? SweepTypeMonteCarlo : SweepTypeNone);
    ASSERT_EQ(CKTsetupStepParameters(c, nullptr), OK);
    ASSERT_EQ(CKTsetParamValue(c, "s", 4.0), 0);
    events.clear();
    seen = SeenPass{};
    YRef<SweepIterator> iterator(new StepIterator(t.kind));
    ASSERT_EQ(CKTevaluateStepParameters(c, nullptr, iterator), OK);
    EXPECT_EQ(events, t.events);
    EXPECT_EQ(iterator.refCount(), 1) << "the pass let its reference go";
    if (t.kind != StepKind::Parameter) {
      EXPECT_FALSE(seen.nonStatistical);
      EXPECT_FALSE(seen.collectOnly);
      EXPECT_EQ(seen.modeName, t.modeName);
      EXPECT_EQ(seen.span, t.span);
      EXPECT_EQ(seen.sweep, iterator.get());
    }
    EXPECT_TRUE(errors().empty());
  }
}

// A step keeps the keys of a device parameter from the step before and builds
// them again when the instance's tolerance changes.
TEST_F(StatisticalPasses, StepKeysFollowTheInstance) {
  build(SweepTypeMonteCarlo);
  ASSERT_EQ(CKTsetupStepParameters(c, nullptr), OK);
  paramKeys.clear();
  ASSERT_EQ(step(StepKind::MonteCarlo), OK);
  const std::string plain = paramKeys[0.2];
  EXPECT_EQ(plain.rfind("Refdes:R1/Inst:", 0), 0u) << plain;
  DEVinstanceRare& rare = r1->ext->ensureRare();
  rare.tol = 0.25;
  rare.tolGiven = 1;
  ASSERT_EQ(step(StepKind::MonteCarlo), OK);
  const std::string tolerant = paramKeys[0.2];
  EXPECT_EQ(tolerant, "Refdes:R1/Tol:" + YString(0.25).str() + plain.substr(std::string("Refdes:R1").size()));
  rare.tolGiven = 0;
  ASSERT_EQ(step(StepKind::MonteCarlo), OK);
  EXPECT_EQ(paramKeys[0.2], plain);
}

TEST_F(StatisticalPasses, WithoutStatisticalAnalysesAStatisticalRunFails) {
  installStatisticalPassServices(StatisticalPassServices{});
  const char* message =
      "Statistical analyses are not available: a Monte Carlo, sensitivity or worst-case run cannot be prepared";
  struct Case {
    const char* name;
    SweepType sweep;
    bool setUp; // else a Monte Carlo step
    int result;
  };
  const Case cases[] = {
      {"statistical set-up", SweepTypeMonteCarlo, true, ER_GENERAL},
      {"Monte Carlo step", SweepTypeMonteCarlo, false, ER_GENERAL},
      {"plain set-up", SweepTypeTemp, true, OK},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    freshCircuit();
    build(t.sweep);
    EXPECT_EQ(t.setUp ? CKTsetupStepParameters(c, nullptr) : step(StepKind::MonteCarlo), t.result);
    const bool refused = t.result != OK;
    EXPECT_EQ(errors(), refused ? std::vector<std::string>{message} : std::vector<std::string>{});
    EXPECT_EQ(logged("R1=100") || logged("R1=120"), !refused) << "a refused run evaluates nothing";
  }
}

// One failure fails the set-up; every later step still runs.
TEST_F(StatisticalPasses, AFailureFailsTheSetUpAndEveryStepStillRuns) {
  enum class Fault { Tolerances, Expression, ModelSwitch };
  struct Case {
    Fault fault;
    const char* error; // the start of the one error; null: none
  };
  const Case cases[] = {
      {Fault::Tolerances, nullptr},
      {Fault::Expression, "Instance 'R3', parameter 'resistance': Cannot evaluate expression '2*nosuch'"},
      {Fault::ModelSwitch, "Cannot find compatible model for instance 'R1'"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(static_cast<int>(t.fault));
    freshCircuit();
    build(SweepTypeWorstCase);
    tolerancesSucceed = t.fault != Fault::Tolerances;
    if (t.fault == Fault::Expression)
      instance(plain, "R3", "2*nosuch");
    if (t.fault == Fault::ModelSwitch)
      res(r1)->width = 50;
    events.clear();
    EXPECT_EQ(CKTsetupStepParameters(c, nullptr), ER_GENERAL);
    for (const char* event : {"tolerances", "R1=100", "m=2", "split", "draw 0.1 collect", "nominal", "variables 4"})
      EXPECT_TRUE(logged(event)) << event;
    const std::vector<std::string> texts = errors();
    ASSERT_EQ(texts.size(), t.error ? 1u : 0u);
    if (t.error) {
      EXPECT_EQ(texts[0].rfind(t.error, 0), 0u) << texts[0];
    }
  }
}

// A step whose model switching fails still applies its sensitivity settings.
TEST_F(StatisticalPasses, AFailedStepStillAppliesItsSettings) {
  build(SweepTypeSensitivity);
  ASSERT_EQ(CKTsetupStepParameters(c, nullptr), OK);
  res(r1)->width = 50;
  events.clear();
  EXPECT_EQ(step(StepKind::Sensitivity), ER_GENERAL);
  EXPECT_TRUE(logged("sensitivity 3"));
  EXPECT_TRUE(logged("m=2.6"));
}

TEST_F(StatisticalPasses, ServicesWithAnOperationMissingAreNotInstalled) {
  EXPECT_NE(CKTstatisticalPassServices(), nullptr);
  StatisticalPassServices partial = recordingServices();
  partial.applySensitivityStep = nullptr;
  installStatisticalPassServices(partial);
  EXPECT_EQ(CKTstatisticalPassServices(), nullptr);
}

} // namespace

}  // namespace statistical_passes_test
