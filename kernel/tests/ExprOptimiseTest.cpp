// The optimiser: optimised and plain trees agree in value and derivatives at
// random points over a table of expressions, in the three precisions; the
// rewrites it is for (a shared main value in a derivative, cancelled common
// factors, gathered constants, the constant-zero divisor), and the report.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/RunWithStack.h"
#include "kernel/tests/TestCircuit.h"

namespace {

class OptimiseTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"0", "a", "b", "c"}) {
      CKTnode* node = nullptr;
      ASSERT_EQ(CKTfindOrCreateNode(circuit_, name, nullptr, &node, 0), 0);
    }
    solution_.assign(static_cast<std::size_t>(circuit_->nodeCount) + 1, 0);
    solutionQuad_.assign(solution_.size(), 0);
    solutionBefore_ = circuit_->solution;
    quadBefore_ = circuit_->solutionQuad;
    circuit_->solution = solution_.data();
    circuit_->solutionQuad = solutionQuad_.data();
    ASSERT_EQ(CKTdefineParam(circuit_, "k", 1.5), 0);
    // Plain constants, as ".param" makes them: folded into the tree.
    CKTdefineConstant(circuit_, YString("one"), 1);
    CKTdefineConstant(circuit_, YString("zero"), 0);
  }
  void TearDown() override {
    circuit_->solution = solutionBefore_;
    circuit_->solutionQuad = quadBefore_;
  }

  // A simplified tree, optimised with "optimise" 2 or left plain with 0.
  std::unique_ptr<INPparseTree> tree(const char* text, int optimise, ExprMessageList* out = nullptr) {
    circuit_->optionValues->optimise = optimise;
    auto t = std::make_unique<INPparseTree>();
    ExprMessageList messages;
    EXPECT_TRUE(t->parse(circuit_, text, messages, ParseTreeOptions())) << text;
    t->simplify(circuit_, messages, false, false);
    if (out)
      *out = messages;
    return t;
  }

  void setNode(const char* name, double x) {
    CKTnode* node = nullptr;
    CKTfindOrCreateNode(circuit_, name, nullptr, &node, 0);
    solution_[static_cast<std::size_t>(node->number)] = x;
    solutionQuad_[static_cast<std::size_t>(node->number)] = x;
  }

  template <class T>
  std::vector<double> evaluate(INPparseTree& t) {
    T value = 0;
    std::vector<T> variables(static_cast<std::size_t>(t.numVars)), derivatives(variables.size());
    bool overflow = false;
    EXPECT_EQ(t.template evaluate<T>(circuit_, &value, variables.data(), derivatives.data(), &overflow, nullptr), 0);
    std::vector<double> out{static_cast<double>(value)};
    for (const T& d : derivatives)
      out.push_back(static_cast<double>(d));
    return out;
  }

  template <class T>
  void expectSameAtRandomPoints(const char* text) {
    auto plain = tree(text, 0);
    auto optimised = tree(text, 2);
    ASSERT_TRUE(plain->subExpressions.empty());
    ASSERT_FALSE(optimised->subExpressions.empty()) << text;
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(0.2, 2.0);
    for (int point = 0; point < 20; ++point) {
      for (const char* node : {"a", "b", "c"})
        setNode(node, random() % 2 ? uniform(random) : -uniform(random));
      const std::vector<double> want = evaluate<T>(*plain);
      const std::vector<double> got = evaluate<T>(*optimised);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12 * (1 + std::fabs(want[i]))) << text << " entry " << i;
    }
  }

  // Every reference of the optimised form names a sub-expression it keeps:
  // none is left unbound, and each reads an entry before its own (the main
  // expression, the last, is read by the derivatives only).
  static void expectReferencesKept(const INPparseTree& t, const char* text) {
    const auto count = static_cast<std::int32_t>(t.subExpressions.size());
    auto walk = [&](auto&& self, const INPparseNode* node, std::int32_t limit, const std::string& where) -> void {
      if (!node)
        return;
      if (node->kind == ParamRef) {
        EXPECT_GE(node->paramIndex, 0) << text << ": " << where << " refers to the dropped '" << node->name.str()
                                       << "'";
      }
      if (node->kind == SubExpression) {
        EXPECT_TRUE(node->index >= 0 && node->index < limit) << text << ": " << where << " reads entry "
                                                             << node->index;
      }
      if (isLeftOnlyKind(node->kind)) {
        self(self, node->left, limit, where);
      } else if (isTwoOperandKind(node->kind) || node->kind == ArgumentList) {
        self(self, node->left, limit, where);
        self(self, node->right, limit, where);
      }
    };
    for (std::int32_t i = 0; i < count; ++i)
      walk(walk, t.subExpressions[static_cast<std::size_t>(i)], i, "entry " + std::to_string(i));
    for (std::size_t i = 0; i < t.derivatives.size(); ++i)
      walk(walk, t.derivatives[i], count, "derivative " + std::to_string(i));
  }

  static std::string printed(const INPparseNode* node) {
    YString text;
    printExpression(text, node);
    return text.str();
  }

  TestCircuit circuit_;

private:
  std::vector<Real80> solution_;
  std::vector<Quad> solutionQuad_;
  Real80* solutionBefore_ = nullptr;
  Quad* quadBefore_ = nullptr;
};

const char* const kExpressions[] = {
    "v(a)*v(b)+v(a)*v(b)*v(c)",
    "exp(v(a)*v(b))+sin(v(a)*v(b))",
    "(v(a)*v(b))/(v(b)*v(c))",
    "2*v(a)*3*v(b)/(4*v(c))",
    "exp(v(a)*2)",
    "sqrt(v(a)*v(a)+v(b)*v(b))/(1+v(c)*v(c))",
    "k*v(a)*v(b)-k/v(c)+tanh(k*v(a))",
    "atan2(v(a),v(b))*max(v(a),v(c))",
    "pwr(v(a)*v(b),3)+limit(v(a)*v(b),-1,1)",
    "-(v(a)-v(b))*(v(a)-v(b))/(v(c)*(v(a)-v(b)))",
    "if(v(a)>v(b),v(a)*v(c),v(b)*v(c))",
    "log(v(a)*v(a)+1)*log(v(a)*v(a)+1)",
};

// A neutral operand (times or divided by 1, plus or minus 0, to the power 1)
// around a node difference, inside a call: the once-used difference was put
// into one copy of the unit product and then, no longer used once, was
// dropped while another copy still read it (the call gave 0).
const char* const kNeutralOperands[] = {
    "limit(v(a,b)*one,-3,3)",
    "limit(one*v(a,b),-3,3)",
    "max(one*v(a,b),-3)",
    "min(one*v(a,b),3)",
    "abs(one*v(a,b))",
    "limit(one*(v(a)-v(b)),-3,3)",
    "limit(one*v(a,b)+0,-3,3)",
    "if(v(a)>0,one*v(a,b),0)",
    "limit(v(a,b)/one,-3,3)",
    "limit(v(a,b)/(k/k),-3,3)",
    "limit(one*one*v(a,b),-3,3)",
    "limit(v(a,b)*(2*one-1),-3,3)",
    "limit(-one*v(a,b),-3,3)",
    "limit(v(a,b)+zero,-3,3)",
    "limit(zero+v(a,b),-3,3)",
    "limit(v(a,b)-zero,-3,3)",
    "limit(v(a,b)^one,-3,3)",
    "sqrt(abs(one*v(a,b)))",
    "exp(one*(v(a)+v(b)))",
    "limit(max(one*v(a,b),-3),one*v(c,b)-3,3)",
    "limit(one*v(a,b),-3,3)*limit(one*v(b,c),-3,3)",
};

TEST_F(OptimiseTest, NeutralOperandsKeepEveryReferencedSubExpression) {
  for (const char* text : kNeutralOperands) {
    auto t = tree(text, 2);
    // Without sub-expressions the optimised form was not finished.
    EXPECT_FALSE(t->subExpressions.empty()) << text << ": no optimised form";
    expectReferencesKept(*t, text);
    expectSameAtRandomPoints<double>(text);
    expectSameAtRandomPoints<Real80>(text);
    expectSameAtRandomPoints<Quad>(text);
  }
}

// The reported case at one point: 0.75 V and 0.5 V give 0.25 V and slopes 1 and -1.
TEST_F(OptimiseTest, UnitGainOfANodeDifferenceInsideLimit) {
  auto t = tree("limit(v(a,b)*one,-3,3)", 2);
  setNode("a", 0.75);
  setNode("b", 0.5);
  EXPECT_EQ(evaluate<double>(*t), (std::vector<double>{0.25, 1, -1}));
}

TEST_F(OptimiseTest, OptimisedAndPlainTreesAgreeAtRandomPoints) {
  for (const char* text : kExpressions) {
    expectSameAtRandomPoints<double>(text);
    expectSameAtRandomPoints<Real80>(text);
    expectSameAtRandomPoints<Quad>(text);
  }
}

// The derivative of an exponential is the exponential itself: after
// optimisation it reads the main expression's value, the last sub-expression.
TEST_F(OptimiseTest, DerivativeReusesTheMainValue) {
  auto t = tree("exp(v(a)*2)", 2);
  ASSERT_EQ(t->derivatives.size(), 1u);
  const std::string main = "sub" + std::to_string(t->numSub);
  EXPECT_NE(printed(t->derivatives[0]).find(main), std::string::npos) << printed(t->derivatives[0]);
}

TEST_F(OptimiseTest, CommonFactorsCancelAndConstantsGather) {
  struct Case {
    const char* text;
    const char* main;
  };
  for (const Case c : {Case{"(v(a)*v(b))/(v(b)*v(c))", "v(a)/(v(c))"}, Case{"2*v(a)*3", "6*(v(a))"}}) {
    auto t = tree(c.text, 2);
    EXPECT_EQ(printed(t->root), c.main) << c.text;
  }
}

TEST_F(OptimiseTest, ConstantZeroDivisor) {
  for (const bool allow : {false, true}) {
    circuit_->optionValues->allowDivZero = allow;
    ExprMessageList messages;
    auto t = tree("v(a)*v(b)/0", 2, &messages);
    const bool reported = !messages.empty() && messages.back().str().rfind("Divide-by-zero detected", 0) == 0;
    EXPECT_EQ(reported, !allow);
    EXPECT_EQ(printed(t->root).find("_divzero") != std::string::npos, allow) << printed(t->root);
  }
}

// The rewrites cancel factors in place: they work on the tree's own copy, so
// that nodes another tree still reaches keep their form, and the optimised
// tree holds none of them.
TEST_F(OptimiseTest, RewritesLeaveNodesSharedWithAnotherTreeAlone) {
  const char* text = "(v(a)*v(b))/(v(b)*v(c))";
  auto owner = tree(text, 0);
  const std::string before = printed(owner->root);
  auto sharing = tree(text, 0);
  sharing->root = owner->root;
  sharing->derivatives = owner->derivatives;
  circuit_->optionValues->optimise = 2;
  bool divideByZero = false;
  sharing->optimise(circuit_, &divideByZero);
  ASSERT_FALSE(sharing->subExpressions.empty());
  EXPECT_EQ(printed(owner->root), before);
  owner.reset();
  setNode("a", 3);
  setNode("b", 5);
  setNode("c", 2);
  EXPECT_DOUBLE_EQ(evaluate<double>(*sharing)[0], 1.5);
}

// An unbound parameter leaves the tree as it is.
TEST_F(OptimiseTest, UnresolvedNamesLeaveTheTreePlain) {
  auto t = tree("v(a)*nosuch*v(a)", 2);
  EXPECT_TRUE(t->subExpressions.empty());
}

TEST_F(OptimiseTest, ReportFile) {
  std::remove("optimise.log");
  circuit_->optionValues->optimiserReport = 1;
  circuit_->optionValues->detailOptReportVar = -1;
  tree("exp(v(a)*2)", 2);
  tree("v(a)*v(b)", 2);
  std::ifstream in("optimise.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_EQ(log.rfind("*** Optimiser Report ***\n\nMain expression = var_1:\nexp(v(a)*(2))\n\nDerivatives:\nNode:a\t"
                      "exp(v(a)*(2))*(2)\n After optimisation\nMain expression = var_1:\nexp(2*(v(a)))\n\n"
                      "Derivatives:\nNode:a\t2*(var_1)\nMain expression = var_2:\n",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("Main expression = var_2:\n"), std::string::npos);
  EXPECT_NE(log.find(" After optimisation\n"), std::string::npos);
  EXPECT_EQ(log.find("PASS"), std::string::npos) << "banners come with the detailed report only";
  std::remove("optimise.log");
}

// A long sum optimised on threads with less and less stack: wherever the
// walks or the report run short, the report file is closed and the tree keeps
// a form that evaluates.
TEST_F(OptimiseTest, ARunShortOfStackClosesTheReport) {
  auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  std::string text = "v(a)";
  for (int i = 1; i < 1000; ++i)
    text += "+v(a)";
  circuit_->optionValues->optimise = 2;
  circuit_->optionValues->optimiserReport = 1;
  circuit_->optionValues->detailOptReportVar = -1;
  setNode("a", 0.5);
  const auto filesBefore = openFiles();
  for (std::size_t stack = 1536 * 1024; stack >= 128 * 1024; stack -= 128 * 1024) {
    INPparseTree t;
    ExprMessageList messages;
    ASSERT_TRUE(t.parse(circuit_, text.c_str(), messages, ParseTreeOptions()));
    runWithStack(stack, [&] { t.simplify(circuit_, messages, false, false); });
    EXPECT_EQ(evaluate<double>(t), (std::vector<double>{500, 1000})) << stack;
  }
  EXPECT_EQ(openFiles(), filesBefore);
  std::remove("optimise.log");
}

} // namespace
