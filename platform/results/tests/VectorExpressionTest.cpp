// Expressions over the vectors of a group: names in their forms, operators
// with their precedence, the functions of complex values, and what is refused.
#include "platform/results/VectorExpression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/results/GroupEvaluation.h"
#include "platform/results/ResultStore.h"

namespace vector_expression_test {

namespace {

class VectorExpression : public ::testing::Test {
protected:
  void SetUp() override {
    vec_MakeGroup("ac", "ac", &group, 1, AnalysisInfo());
    int index = -1;
    vec_MakeVector(group, "frequency", 5, true, kVecOwnReference, false, &index);
    vec_MakeVector(group, "out", 2, true, 0, false, &index);
    vec_MakeVector(group, "a-b", 2, true, 0, false, &index);
    vec_MakeVector(group, "R1#p", 3, true, 0, false, &index);
    vec_MakeVector(group, "1", 2, true, 0, false, &index);
    // Two frequencies 1 Hz apart; out = 1/(1 + j f): phase -atan(f).
    const double frequency[] = {1.0, 0.0, 2.0, 0.0};
    const double out[] = {0.5, -0.5, 0.2, -0.4};
    const double other[] = {3.0, 4.0, 0.0, -2.0};
    vec_AppendValues(group, 0, frequency, 4);
    vec_AppendValues(group, 1, out, 4);
    vec_AppendValues(group, 2, other, 4);
    vec_AppendValues(group, 3, other, 4);
    vec_AppendValues(group, 4, other, 4);
  }
  void TearDown() override { vec_DestroyAllGroups(); }

  // The values of the expression; none when it is refused.
  std::vector<std::complex<double>> values(const char* text, bool* isComplex = nullptr) {
    VectorValue result;
    if (!vec_EvaluateExpression(*vec_FindGroup(group), YString(text), result))
      return {};
    if (isComplex)
      *isComplex = result.isComplex;
    return result.values;
  }

  YString group;
};

using C = std::complex<double>;

TEST_F(VectorExpression, NamesOperatorsAndFunctions) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* text;
    std::vector<C> expected;
    bool isComplex;
  };
  const Case cases[] = {
      {"out", {C(0.5, -0.5), C(0.2, -0.4)}, true},
      {"OUT", {C(0.5, -0.5), C(0.2, -0.4)}, true},
      {"Vec('a-b')", {C(3, 4), C(0, -2)}, true},
      {":1", {C(3, 4), C(0, -2)}, true},
      {"v(:1)", {C(3, 4), C(0, -2)}, true},
      {"I(R1)", {C(3, 4), C(0, -2)}, true},
      {"v(out, :1)", {C(-2.5, -4.5), C(0.2, 1.6)}, true},
      {"Mag(Vec('a-b'))", {C(5, 0), C(2, 0)}, false},
      {"Re(out)", {C(0.5, 0), C(0.2, 0)}, false},
      {"Im(out)", {C(-0.5, 0), C(-0.4, 0)}, false},
      {"Phase(R1#p)", {C(std::atan2(4.0, 3.0) * 180 / pi, 0), C(-90, 0)}, false},
      {"dB(Vec('a-b'))", {C(20 * std::log10(5.0), 0), C(20 * std::log10(2.0), 0)}, false},
      {"Mag(out-out)", {C(0, 0), C(0, 0)}, false},
      {"1+2*3^2", {C(19, 0)}, false},
      {"-2^2", {C(-4, 0)}, false},
      {"(1+2)*3 - 4/2", {C(7, 0)}, false},
      {"2k*Re(out)", {C(1000, 0), C(400, 0)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool isComplex = !c.isComplex;
    const std::vector<C> got = values(c.text, &isComplex);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].real(), c.expected[k].real(), 1e-12) << k;
      EXPECT_NEAR(got[k].imag(), c.expected[k].imag(), 1e-12) << k;
    }
    EXPECT_EQ(isComplex, c.isComplex);
  }
}

// The phase falls from -45 to -63.4 degrees between 1 and 2 Hz: the delay at
// both points is the difference quotient over that step.
TEST_F(VectorExpression, GroupDelayFromThePhaseOverFrequency) {
  const std::vector<C> got = values("GroupDelay(out)");
  ASSERT_EQ(got.size(), 2u);
  const double expected = -(std::atan2(-0.4, 0.2) - std::atan2(-0.5, 0.5)) / (2 * std::numbers::pi);
  EXPECT_NEAR(got[0].real(), expected, 1e-15);
  EXPECT_NEAR(got[1].real(), expected, 1e-15);
}

TEST_F(VectorExpression, Refused) {
  const std::string deep = std::string(1000, '(') + "1" + std::string(1000, ')');
  const std::string negations(100000, '-');
  const char* cases[] = {"", "nothing", "Mag(nothing)", "out +", "(out", "out)", "Vec('')", "Vec(out)",
                         "Unknown(out)", "V()", "V(out,)", "V(out,nothing)", "I(out,out)", "out $ 2", deep.c_str(), negations.c_str()};
  for (const char* text : cases)
    EXPECT_TRUE(values(text).empty()) << std::string(text).substr(0, 40);
}

// The vectors an expression reads, listed before it is evaluated so that
// the values of several expressions are gathered together: a missing one
// refuses the expression, as its evaluation would.
TEST_F(VectorExpression, ListsTheVectorsItReads) {
  vec_MakeAliasVector(group, "twice", ":out+:1", 2);
  vec_MakeAliasVector(group, "nested", "-:twice", 2);
  struct Case {
    const char* text;
    bool listed;
    std::vector<int> indexes; // sorted
  };
  const Case cases[] = {
      {"out", true, {1}},
      {"v(out, :1)", true, {1, 4}},
      {"I(R1)", true, {3}},
      {"Mag(out) * 2 + Re(Vec('a-b'))", true, {1, 2}},
      {"GroupDelay(out)", true, {0, 1}},
      {"nested", true, {1, 4}},
      {"1+2", true, {}},
      {"out + nothing", false, {}},
      {"(out", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> indexes;
    const ResultGroup& stored = *vec_FindGroup(group);
    EXPECT_EQ(vec_ExpressionVectors(stored, YString(c.text), indexes), c.listed) << c.text;
    if (!c.listed)
      continue;
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    EXPECT_EQ(indexes, c.indexes) << c.text;
    // Evaluated from a cache gathered with those vectors, it gives what the
    // group gives.
    VectorValueCache cache(stored);
    cache.gather(indexes);
    VectorValue fromCache, fromGroup;
    EXPECT_EQ(vec_EvaluateExpression(cache, YString(c.text), fromCache),
              vec_EvaluateExpression(stored, YString(c.text), fromGroup))
        << c.text;
    EXPECT_EQ(fromCache.values, fromGroup.values) << c.text;
  }
}

// A multi-step run of one point per step: its steps are the group's
// divisions, named "case" with the case numbers 1, 3 and 4; the step between
// the first two failed before its point and holds none.
class SteppedGroup : public VectorExpression {
protected:
  void SetUp() override {
    VectorExpression::SetUp();
    vec_MakeGroup("dc", "dc", &stepped, 2, AnalysisInfo(), false);
    int index = -1;
    vec_MakeVector(stepped, "v1", 3, false, kVecOwnReference, false, &index);
    vec_MakeVector(stepped, "out", 2, false, 0, false, &index);
    const double points[][2] = {{1.0, 0.75}, {1.0, 0.7}, {1.0, 0.8}};
    const double cases[] = {1.0, 2.0, 3.0, 4.0};
    for (int k = 0; k < 4; ++k) {
      vec_AddGroupDivision(stepped, DivisionData("case", cases[k], 1, YString()));
      if (k == 1)
        continue;
      const double* point = points[k == 0 ? 0 : k - 1];
      vec_AppendValues(stepped, 0, point, 1);
      vec_AppendValues(stepped, 1, point + 1, 1);
    }
    vec_SetCurrentGroup(stepped);
  }

  // The values of the text, in which "{group}" stands for the group's name
  // and "{ac}" for the name of the group of two frequencies;
  // none when it is refused.
  std::vector<double> inStepped(const char* text, bool* evaluated) {
    std::string expression = text;
    if (const std::size_t at = expression.find("{group}"); at != std::string::npos)
      expression.replace(at, 7, stepped.str());
    if (const std::size_t at = expression.find("{ac}"); at != std::string::npos)
      expression.replace(at, 4, group.str());
    VectorValue result;
    *evaluated = vec_EvaluateExpression(*vec_FindGroup(stepped), YString(expression), result);
    std::vector<double> real;
    if (!*evaluated)
      return real;
    for (const C& v : result.values)
      real.push_back(v.real());
    return real;
  }

  YString stepped;
};

TEST_F(SteppedGroup, ValuesPerStepAndTheStepsOfAGroup) {
  struct Case {
    const char* text;
    bool evaluated;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"coll(out)", true, {0.75, 0.7, 0.8}},
      {"coll(2*out - 1)", true, {0.5, 0.4, 0.6}},
      {"coll(2)", true, {2, 2, 2}},
      {"getgroupstepvals('{group}')", true, {1, 3, 4}},
      {"getgroupstepvals('{group}') + 1", true, {2, 4, 5}},
      {"coll(out) - getgroupstepvals('{group}')", true, {-0.25, -2.3, -3.2}},
      // The group of two frequencies has no steps: no step values.
      {"getgroupstepvals('{ac}')", false, {}},
      {"getgroupstepvals('nothing')", false, {}},
      {"getgroupstepvals({group})", false, {}},
      {"getgroupstepvals('')", false, {}},
      {"coll(nothing)", false, {}},
      {"coll(out", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool evaluated = false;
    const std::vector<double> got = inStepped(c.text, &evaluated);
    ASSERT_EQ(evaluated, c.evaluated);
    if (!evaluated)
      continue;
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], c.expected[k], 1e-12) << k;
  }
}

// A step of two points has no one value; a group without steps is one step,
// whose value is its one point.
TEST_F(SteppedGroup, ValuesPerStepNeedOnePointPerStep) {
  const double more[] = {2.0, 0.6};
  vec_AppendValues(stepped, 0, more, 1);
  vec_AppendValues(stepped, 1, more + 1, 1);
  bool evaluated = true;
  EXPECT_TRUE(inStepped("coll(out)", &evaluated).empty());
  EXPECT_FALSE(evaluated);
  EXPECT_EQ(values("coll(out)").size(), 0u);
  YString single;
  vec_MakeGroup("op", "op", &single, 3, AnalysisInfo(), false);
  int index = -1;
  vec_MakeVector(single, "out", 2, false, -1, false, &index);
  vec_AppendValues(single, 0, more, 1);
  VectorValue result;
  ASSERT_TRUE(vec_EvaluateExpression(*vec_FindGroup(single), YString("coll(out*2)"), result));
  ASSERT_EQ(result.values.size(), 1u);
  EXPECT_EQ(result.values[0].real(), 4.0);
}

// A multi-step run of several points per step, as a transient's: step k
// (k = 1, 2, 3) is out = k time over time 0 to 2, the second step on a
// coarser grid.
class WaveformSteps : public VectorExpression {
protected:
  void SetUp() override {
    VectorExpression::SetUp();
    vec_MakeGroup("tran", "tran", &steps, 2, AnalysisInfo(), false);
    int index = -1;
    vec_MakeVector(steps, "time", 3, false, kVecOwnReference, false, &index);
    vec_MakeVector(steps, "out", 2, false, 0, false, &index);
    for (int k = 1; k <= 3; ++k) {
      vec_AddGroupDivision(steps, DivisionData("case", k, 1, YString()));
      const int points = k == 2 ? 3 : 5;
      for (int p = 0; p < points; ++p) {
        const double time = 2.0 * p / (points - 1), out = k * time;
        vec_AppendValues(steps, 0, &time, 1);
        vec_AppendValues(steps, 1, &out, 1);
      }
    }
  }

  // The values of the text; none, with the cause in `why`, when refused.
  std::vector<double> inSteps(const char* text, std::string* why = nullptr) {
    VectorValue result;
    std::vector<double> real;
    if (vec_EvaluateExpression(*vec_FindGroup(steps), YString(text), result, why))
      for (const C& v : result.values)
        real.push_back(v.real());
    return real;
  }

  YString steps;
};

TEST_F(WaveformSteps, ReductionsGiveOneValuePerStep) {
  const struct {
    const char* text;
    std::vector<double> expected;
  } cases[] = {
      {"max(out)", {2, 4, 6}},
      {"min(out)", {0, 0, 0}},
      {"pp(out - 1)", {2, 4, 6}},
      {"integ(out)", {2, 4, 6}},
      {"mean(out)", {1, 2, 3}},
      {"rms(2)", {2, 2, 2}},
      {"valueat(out, 0.75)", {0.75, 1.5, 2.25}},
      {"valueat(out, 3/4)", {0.75, 1.5, 2.25}},
      {"cross(out, 1)", {1, 0.5, 1.0 / 3}},
      {"cross(out, 1, rise)", {1, 0.5, 1.0 / 3}},
      {"coll(max(out)) - 1", {1, 3, 5}},
      {"max(out) / min(out - 1)", {-2, -4, -6}},
      {"max(out) > 3 ? 1 : 0", {0, 1, 1}},
      {"max(out)>3?max(out):-1", {-1, 4, 6}},
      {"max(out) >= 4 ? (min(out) == 0 ? 7 : 8) : mean(out) != 1", {0, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<double> got = inSteps(c.text);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], c.expected[k], 1e-12) << k;
  }
}

// What does not give one value per step is refused, with its cause.
TEST_F(WaveformSteps, RefusedWithTheCause) {
  const struct {
    const char* text;
    const char* cause;
  } cases[] = {
      {"coll(out)", "step 1 holds 5 points: reduce them to one value"},
      {"max(out) + out", "a value per step meets a value per point"},
      {"max(max(out))", "max() of values that are one per step already"},
      {"valueat(out, 3)", "valueat(): x 3 lies outside the x values in step 1"},
      {"valueat(out, time)", "valueat() takes a real constant as its second argument"},
      {"cross(out, 1, fall)", "cross(): it never crosses 1 falling in step 1"},
      {"cross(out, 1, up)", "cross() takes rise, fall or either, not 'up'"},
      {"max(nothing)", "no vector 'nothing' in the group"},
      {"median(out)", "unknown function 'median'"},
      {"out ? 1", "a conditional lacks its ':'"},
      {"max(out) 2", "cannot read '2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    EXPECT_TRUE(inSteps(c.text, &why).empty());
    EXPECT_NE(why.find(c.cause), std::string::npos) << why;
  }
}

// Read back over the final division only, a reduction is the final step's
// own value and a vector its points; over the whole group, every step's.
TEST_F(WaveformSteps, FinalDivisionReadBack) {
  const struct {
    const char* text;
    int mode;
    std::vector<double> expected;
  } cases[] = {
      {"valueat(out, 0.75)", 1, {2.25}},
      {"max(out) - min(out)", 1, {6}},
      {"valueat(out, 0.75)", 0, {0.75, 1.5, 2.25}},
      {"out", 1, {0, 1.5, 3, 4.5, 6}},
      {"2", 1, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> got;
    YString message;
    ASSERT_TRUE(vec_EvaluateInGroup(YString(c.text), steps, c.mode, got, message)) << message.str();
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], c.expected[k], 1e-12) << k;
  }
  // A final step that failed before its first point has no value of its own.
  vec_AddGroupDivision(steps, DivisionData("case", 4, 1, YString()));
  std::vector<double> got;
  YString message;
  EXPECT_TRUE(vec_EvaluateInGroup(YString("valueat(out, 0.75)"), steps, 1, got, message));
  EXPECT_TRUE(got.empty());
}

// Over a group without steps a reduction gives one value; over complex
// values valueat and mean are complex, the extremes refused.
TEST_F(VectorExpression, ReductionsOverAGroupWithoutSteps) {
  for (const char* text : {"valueat(out, 1.5)", "mean(out)"}) {
    bool isComplex = false;
    const std::vector<C> middle = values(text, &isComplex);
    ASSERT_EQ(middle.size(), 1u) << text;
    EXPECT_NEAR(std::abs(middle[0] - C(0.35, -0.45)), 0.0, 1e-15) << text;
    EXPECT_TRUE(isComplex) << text;
  }
  bool isComplex = true;
  const std::vector<C> largest = values("max(mag(out))", &isComplex);
  ASSERT_EQ(largest.size(), 1u);
  EXPECT_DOUBLE_EQ(largest[0].real(), std::sqrt(0.5));
  EXPECT_FALSE(isComplex);
  const std::vector<C> rms = values("rms(out)", &isComplex);
  ASSERT_EQ(rms.size(), 1u);
  EXPECT_NEAR(rms[0].real(), std::sqrt((0.5 + 0.2) / 2), 1e-15);
  EXPECT_FALSE(isComplex);
  EXPECT_TRUE(values("max(out)").empty());
  EXPECT_TRUE(values("out > 0").empty());
  EXPECT_EQ(values("mag(out) < 0.5 ? 1 : 2"), (std::vector<C>{C(2.0), C(1.0)}));
}

} // namespace

} // namespace vector_expression_test
