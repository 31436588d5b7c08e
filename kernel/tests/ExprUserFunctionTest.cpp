// User-defined functions: definition, expansion of calls with simple and
// expression arguments, generated parameters, recursion, dialects, argument
// counts and calls of functions without parameters by their bare name.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/UserFunctionContext.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// A test defines functions, builds a tree that calls them and evaluates it at v(a) = 3. Function
// definitions and circuit errors stay for the whole test, whereas messages holds those of the last
// build.
class UserFunctionTest : public ::testing::Test {
protected:
  void SetUp() override {
    CKTnode* node = nullptr;
    ASSERT_EQ(CKTfindOrCreateNode(circuit, "0", nullptr, &node, 0), 0);
    ASSERT_EQ(CKTfindOrCreateNode(circuit, "a", nullptr, &node, 0), 0);
    // The same pointer served for ground first, so the number must be read after the second
    // creation.
    a = node->number;
    solution.assign(static_cast<std::size_t>(circuit->nodeCount) + 1, 0);
    solution[a] = 3;
    before = circuit->solution;
    circuit->solution = solution.data();
  }
  // The vector lent to the circuit is destroyed before the circuit is, so the old pointer has to
  // go back first.
  void TearDown() override { circuit->solution = before; }

  // Returns the error code of the definition, 0 on success. The body is not parsed at this point,
  // so a faulty one is accepted here and fails at the first call.
  int define(const char* name, std::vector<YString> parameters, const char* body) {
    return defineUserFunction(circuit, name, parameters, body, false);
  }
  // The built tree, or null with the messages in `messages`.
  std::unique_ptr<INPparseTree> build(const char* text, std::int32_t dialect = 0) {
    auto tree = std::make_unique<INPparseTree>();
    // Cleared for each build, so that saidOnce counts the messages of one build only.
    messages.clear();
    if (!tree->parse(circuit, text, messages, ParseTreeOptions(0, YString(), dialect)))
      return nullptr;
    return tree;
  }
  std::string printed(const INPparseTree& tree) {
    YString text;
    printExpression(text, tree.root);
    return text.str();
  }
  // Value and first derivative at v(a) = 3, after the circuit's parameter pass.
  std::pair<double, double> evaluate(INPparseTree& tree) {
    // Parameters are evaluated before the tree is simplified and evaluated, because an expanded
    // call may read a generated parameter such as $f_x_1.
    EXPECT_TRUE(CKTevaluateParams(circuit, 1, 3, nullptr));
    CKTevaluateCircuitParams(circuit);
    ExprMessageList simplifyMessages;
    EXPECT_TRUE(tree.simplify(circuit, simplifyMessages, false, false))
        << (simplifyMessages.empty() ? "" : simplifyMessages.front().str());
    // There is room for two variables, so a tree passed in must not have more. The zeros also make
    // the slope 0 for a tree without variables.
    double value = 0, variables[2] = {}, derivatives[2] = {};
    bool overflow = false;
    EXPECT_EQ(tree.evaluate<double>(circuit, &value, variables, derivatives, &overflow, nullptr), 0);
    return {value, derivatives[0]};
  }
  // Compares the whole text and fails on a repeated message as well as on a missing one.
  bool saidOnce(const std::string& text) {
    int count = 0;
    for (const YString& message : messages)
      count += message.str() == text ? 1 : 0;
    return count == 1;
  }
  std::vector<std::string> circuitErrors() {
    std::vector<YString> list;
    CKTgetErrors(circuit, &list);
    return {list.begin(), list.end()};
  }

  TestCircuit circuit;
  ExprMessageList messages;
  int a = -1;

private:
  std::vector<Real80> solution;
  Real80* before = nullptr;
};

// Names are matched without regard to case, so F(2) calls f. The value is 3*3 + 2*2 = 13, and just
// the first term depends on v(a).
TEST_F(UserFunctionTest, SimpleArgumentsAreCopiedIntoTheBody) {
  ASSERT_EQ(define("f", {"x"}, "x*x"), 0);
  auto tree = build("f(v(a))+F(2)");
  ASSERT_TRUE(tree) << messages.front().str();
  // The printed tree shows the argument in both places where the body uses x; 2*(2) is not yet
  // folded after the build.
  EXPECT_EQ(printed(*tree), "v(a)*(v(a))+2*(2)");
  EXPECT_TRUE(tree->hasUserFunction);
  ASSERT_EQ(tree->numVars, 1);
  const auto [value, slope] = evaluate(*tree);
  EXPECT_DOUBLE_EQ(value, 13);
  EXPECT_DOUBLE_EQ(slope, 6) << "d(x^2)/dx at 3";
}

// An argument that is itself an expression is stored once as a parameter, and both uses of x refer
// to it. Its name joins the function, the parameter and a running number, so the second call gets
// $f_x_2.
TEST_F(UserFunctionTest, ExpressionArgumentsBecomeGeneratedParametersEvaluatedOnce) {
  ASSERT_EQ(CKTdefineParam(circuit, "p", 1), 0);
  ASSERT_EQ(CKTdefineParam(circuit, "q", 2), 0);
  ASSERT_EQ(define("f", {"x"}, "x*x"), 0);
  auto first = build("f(p+q)");
  ASSERT_TRUE(first);
  EXPECT_EQ(printed(*first), "$f_x_1*($f_x_1)");
  // p + q = 3, and its square is 9.
  EXPECT_DOUBLE_EQ(evaluate(*first).first, 9);
  auto second = build("f(q*q+v(a))");
  ASSERT_TRUE(second);
  EXPECT_EQ(printed(*second), "$f_x_2*($f_x_2)");
  ASSERT_EQ(second->numVars, 1) << "the generated parameter's node voltage is the caller's variable";
  const auto [value, slope] = evaluate(*second);
  // q*q + v(a) = 4 + 3 = 7, so the value is 49 and the slope 2 * 7 = 14. The derivative has to
  // pass through the generated parameter to reach v(a).
  EXPECT_DOUBLE_EQ(value, 49);
  EXPECT_DOUBLE_EQ(slope, 14);
}

TEST_F(UserFunctionTest, FunctionsCallFunctionsAndParametersHideNothingOutside) {
  ASSERT_EQ(CKTdefineParam(circuit, "x", 100), 0);
  // The parameter is written X and the body uses x, so parameter names ignore case too.
  ASSERT_EQ(define("sq", {"X"}, "x*x"), 0);
  // x is not a parameter of poly, so it must not be taken from sq, which poly calls and which has
  // one of that name.
  ASSERT_EQ(define("poly", {"y", "z"}, "sq(y)+z+x"), 0);
  auto tree = build("poly(v(a), 1)");
  ASSERT_TRUE(tree) << messages.front().str();
  const auto [value, slope] = evaluate(*tree);
  EXPECT_DOUBLE_EQ(value, 9 + 1 + 100) << "x outside the parameter list is the circuit's x";
  EXPECT_DOUBLE_EQ(slope, 6);
}

TEST_F(UserFunctionTest, AFunctionWithoutParametersIsCalledByItsBareName) {
  ASSERT_EQ(define("five", {}, "5"), 0);
  // Both spellings, with and without parentheses, must expand: 5 + 2*5 = 15.
  auto tree = build("five+2*five()");
  ASSERT_TRUE(tree);
  EXPECT_DOUBLE_EQ(evaluate(*tree).first, 15);
}

// The definition succeeds because recursion is found during expansion. Each failing build gets its
// own message, while the detailed error enters the circuit's list once, at the first call.
TEST_F(UserFunctionTest, RecursionIsReportedOnceAndEveryCallFails) {
  ASSERT_EQ(define("g", {"x"}, "g(x)+1"), 0);
  EXPECT_FALSE(build("g(1)"));
  EXPECT_TRUE(saidOnce("Problem with user defined function 'g'"));
  const std::vector<std::string> errors = circuitErrors();
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests whether the text starts with this line.
  EXPECT_EQ(errors[0].rfind("Error in user defined function g\n", 0), 0u);
  EXPECT_NE(errors[0].find("User function 'g' is recursive"), std::string::npos);
  EXPECT_FALSE(build("2*g(3)"));
  EXPECT_TRUE(saidOnce("Problem with user defined function 'g'"));
  EXPECT_EQ(circuitErrors().size(), 1u) << "a failed body is reported only once";

  // Recursion through a second function is caught too, and the message names p1, the function
  // called in the expression.
  ASSERT_EQ(define("p1", {"x"}, "p2(x)"), 0);
  ASSERT_EQ(define("p2", {"x"}, "p1(x)"), 0);
  EXPECT_FALSE(build("p1(1)"));
  EXPECT_TRUE(saidOnce("Problem with user defined function 'p1'"));
}

// The meaning of log depends on the dialect, so the first use fixes it for the body: log(100) = 2
// in dialect 0, after which a call from dialect 2 is refused. With log10 both dialects can share
// the body.
TEST_F(UserFunctionTest, ABodyWithLogKeepsTheDialectOfItsFirstUse) {
  ASSERT_EQ(define("h", {"x"}, "log(x)"), 0);
  ASSERT_EQ(define("h10", {"x"}, "log10(x)"), 0);
  auto native = build("h(100)", 0);
  ASSERT_TRUE(native);
  EXPECT_DOUBLE_EQ(evaluate(*native).first, 2) << "log is base 10 in the native dialect";
  EXPECT_FALSE(build("h(100)", 2));
  EXPECT_TRUE(saidOnce("User function 'h' uses ambiguous function call i.e. log() or pwr(). These functions have a "
                       "different meaning depending on the language used (i.e. Hspice/PSpice/Quorvane). To resolve, "
                       "use unambiguous functions (e.g. ln() or log10()) or declare language using *# syntax"));
  EXPECT_TRUE(build("h10(100)", 0));
  EXPECT_TRUE(build("h10(100)", 2)) << "a body without log or pwr serves every dialect";
}

TEST_F(UserFunctionTest, ArgumentCountsAndDefinitionsAreChecked) {
  ASSERT_EQ(define("f", {"x"}, "x+1"), 0);
  // F and f are the same name, so this second definition is refused, and f(4) below still gives 4
  // + 1.
  EXPECT_EQ(define("F", {"x", "y"}, "x+y"), E_EXISTS);
  EXPECT_FALSE(build("f(1, 2)"));
  EXPECT_TRUE(saidOnce("Incorrect number of arguments to user function 'f'"));
  EXPECT_FALSE(build("f()"));
  EXPECT_TRUE(saidOnce("Incorrect number of arguments to user function 'f'"));
  auto tree = build("f(4)");
  ASSERT_TRUE(tree);
  EXPECT_DOUBLE_EQ(evaluate(*tree).first, 5) << "the first definition stays";
  EXPECT_FALSE(build("nosuch(1)"));
  EXPECT_TRUE(saidOnce("Unknown function 'nosuch'"));

  UserFunctionContext* functions = CKTlocalData<UserFunctionContext>(circuit);
  int count = 0;
  EXPECT_EQ(functions->parameterCount("F", &count), 0);
  EXPECT_EQ(count, 1);
  // For an unknown name the count is set to -1, so the 1 from the call before does not remain.
  EXPECT_EQ(functions->parameterCount("nosuch", &count), E_NOTFOUND);
  EXPECT_EQ(count, -1);
  INPparseNode* root = nullptr;
  ParserState caller;
  INPparseNode* two = caller.makeConstant(2);
  INPparseNode* list = caller.newNode();
  list->kind = ArgumentList;
  // One constant node serves as both arguments, which is enough for a list of two where f takes
  // one. The count is checked before a result is stored, so root stays null.
  list->left = two;
  list->right = two;
  EXPECT_EQ(functions->expand(circuit, "f", list, &root, caller, YString()), E_BADEXPR)
      << "a wrong argument count fails the expansion";
  EXPECT_EQ(root, nullptr);
}

// Functions f1 ... f24, each calling the one before twice, over f0(x) = x+1:
// a call of f24 would copy 2^24 bodies, into the calling tree, into the
// parameters made for argument expressions, or into both.
TEST_F(UserFunctionTest, FunctionsCallingTheNextOneTwiceAreRefusedBeyondTheSizeLimit) {
  struct Case {
    const char* prefix;
    const char* body;   // P stands for the function before, F for f0
    double valueAtEight; // of f8(v(a)) at v(a) = 3
  };
  const Case cases[] = {
      {"a", "P(x)+P(x)", 256 * 4},           // 2^n (x+1)
      {"b", "P(x+1)+P(x+1)", 256 * 12},      // 2^n (x+n+1): a parameter for each call
      {"c", "F(P(x)-P(x))", 1},              // the doubling inside an argument
  };
  for (const Case& c : cases) {
    auto name = [&c](int n) { return std::string(c.prefix) + std::to_string(n); };
    ASSERT_EQ(define(name(0).c_str(), {"x"}, "x+1"), 0);
    for (int n = 1; n <= 24; ++n) {
      // P becomes the function one level down and F the one at level 0: for prefix c and n = 3 the
      // body is c0(c2(x)-c2(x)). The loop ends because the inserted names hold no capital letters.
      std::string body = c.body;
      for (std::size_t at; (at = body.find_first_of("PF")) != std::string::npos;)
        body.replace(at, 1, name(body[at] == 'P' ? n - 1 : 0));
      ASSERT_EQ(define(name(n).c_str(), {"x"}, body.c_str()), 0);
    }
    // Eight levels must still expand. At x = 3 the first case gives 256 * (3+1), the second 256 *
    // (3+8+1), and in the third the difference is 0, so the outer call gives 0 + 1.
    auto eight = build((name(8) + "(v(a))").c_str());
    ASSERT_TRUE(eight) << c.body << ": " << messages.front().str();
    EXPECT_DOUBLE_EQ(evaluate(*eight).first, c.valueAtEight) << c.body;
    // Once 2^24 copies and as many parameters; now refused after about a
    // million copied nodes.
    EXPECT_FALSE(build((name(24) + "(v(a))").c_str())) << c.body;
    // The size message must come up once, although the limit is met deep inside nested calls.
    EXPECT_TRUE(saidOnce(ExpressionTooLarge)) << c.body;
  }
}

// The syntax error goes to the circuit's list together with the function's name, while the calling
// expression gets the shorter message about the function.
TEST_F(UserFunctionTest, ABodyThatDoesNotParseFailsEveryCall) {
  ASSERT_EQ(define("bad", {"x"}, "x+*"), 0);
  EXPECT_FALSE(build("bad(1)"));
  EXPECT_TRUE(saidOnce("Problem with user defined function 'bad'"));
  const std::vector<std::string> errors = circuitErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error in user defined function bad\nSyntax error in expression");
}

} // namespace
