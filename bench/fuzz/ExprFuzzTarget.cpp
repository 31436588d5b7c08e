// Fuzz target of the expression engine. An input is one selector byte and an
// expression text. The text is parsed in every dialect, printed, copied,
// differentiated and evaluated in the three precisions; substituted and
// substituted again, which must give the same text; substituted and
// evaluated, which must give a number that reads back as that number; and
// built against a circuit with parameters and nodes, simplified and evaluated
// with its derivatives. Each input runs on a thread with a small stack, so
// that short inputs reach the depth limits too. Crashes, sanitizer reports and
// a substitution that does not read back as the same text are findings.
#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/ExpressionSize.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/UserFunctionContext.h"
#include "kernel/expr/VariableContext.h"
#include "platform/support/MessageHandler.h"

namespace {

// Selector bits.
constexpr std::uint8_t NoTernary = 1 << 0;
constexpr std::uint8_t RelopCalls = 1 << 1;
constexpr std::uint8_t AllowDivZero = 1 << 2;
constexpr std::uint8_t StarStarPwr = 1 << 3;
constexpr std::uint8_t ZeroSqrtZeroDeriv = 1 << 4;
constexpr std::uint8_t MapProbeNames = 1 << 5;
constexpr std::uint8_t KeepDistributions = 1 << 6;
constexpr std::uint8_t KeepCallsByName = 1 << 7;

// Values of the controlling variables: the walks read at most the first few.
constexpr int VariableSlots = 64;

template <class T>
void evaluateLoose(const INPparseNode* root) {
  T values[VariableSlots];
  for (int i = 0; i < VariableSlots; ++i)
    values[i] = static_cast<T>(0.5 + i);
  EvalContext context;
  context.values = values;
  T out = 0;
  evaluateNodeAs(root, &out, context);
}

// The parse alone, without a circuit: print, copy, differentiate, evaluate.
void parseAndWalk(const std::string& text, int dialect, std::uint8_t selector) {
  ParserState state;
  ParserOptions options(nullptr, dialect, false, false, (selector & KeepCallsByName) != 0, false);
  options.ternaryEnabled = !(selector & NoTernary);
  options.relopFunctions = (selector & RelopCalls) != 0;
  options.values.allowDivZero = (selector & AllowDivZero) ? 1 : 0;
  options.values.starstarMode = (selector & StarStarPwr) ? 1 : 0;
  options.values.zeroSqrtZeroDeriv = (selector & ZeroSqrtZeroDeriv) != 0;
  bool ambiguous = false;
  const char* cursor = text.c_str();
  INPparseNode* root = ExpressionParser::parse(state, cursor, options, ambiguous);
  if (!root || expandedNodeCount(root) > MaxExpandedNodes / 16)
    return;
  try {
    YString printed;
    printExpression(printed, root);
    INPparseNode* copy = state.copyNode(root);
    DerivativeVariable variable;
    variable.name = "a";
    INPparseNode* derivative = ExpressionParser::differentiate(state, copy, variable, nullptr);
    evaluateLoose<double>(root);
    evaluateLoose<Real80>(root);
    evaluateLoose<Quad>(root);
    if (derivative && expandedNodeCount(derivative) <= MaxExpandedNodes / 16) {
      evaluateLoose<double>(derivative);
      evaluateLoose<Quad>(derivative);
    }
  } catch (const StackOverflowException&) {
  }
}

// Substituting the printed text again must give that text back.
void substituteTwice(const std::string& text, int dialect, std::uint8_t selector) {
  ExpressionPrintOptions options;
  options.dialect = dialect;
  options.mapProbeNames = (selector & MapProbeNames) != 0;
  YString once;
  bool error = true;
  CKTsubstituteExpression(once, nullptr, nullptr, text.c_str(), ExprNameMappers{}, options, &error);
  if (error)
    return;
  YString twice;
  CKTsubstituteExpression(twice, nullptr, nullptr, once.c_str(), ExprNameMappers{}, options, &error);
  if (error || twice != once)
    __builtin_trap();
}

// A text that substitutes to its value must give a number that reads back as
// a constant with that text.
void substituteAndEvaluate(const std::string& text, int dialect) {
  ExpressionPrintOptions options;
  options.dialect = dialect;
  YString out;
  double value = 0;
  bool evaluated = false;
  bool error = true;
  CKTsubstituteAndEvaluate(out, nullptr, nullptr, text.c_str(), ExprNameMappers{}, options, &value, &evaluated,
                           &error);
  if (error || !evaluated)
    return;
  ParserState state;
  bool ambiguous = false;
  const char* cursor = out.c_str();
  const INPparseNode* root = ExpressionParser::parse(state, cursor, ParserOptions(nullptr, dialect), ambiguous);
  YString printed;
  if (root)
    printExpression(printed, root);
  if (!root || !root->isConstant() || printed != out)
    __builtin_trap();
}

template <class T>
void evaluateTree(INPparseTree& tree, Circuit* circuit) {
  T value = 0;
  std::vector<T> variables(static_cast<std::size_t>(tree.numVars) + 1);
  std::vector<T> derivatives(static_cast<std::size_t>(tree.numVars) + 1);
  bool overflow = false;
  tree.evaluate<T>(circuit, &value, variables.data(), derivatives.data(), &overflow, nullptr);
}

// The tree built against a circuit: names resolved to parameters and nodes,
// derivatives, simplification, evaluation from a solution, a deep copy.
void buildAndEvaluate(const std::string& text, int dialect, std::uint8_t selector) {
  ScratchCircuit scratch;
  Circuit* circuit = scratch.circuit();
  OptionBlock& block = *circuit->optionValues;
  block.disableTernaryConditional = (selector & NoTernary) ? 1 : 0;
  block.relopThreshDetect = (selector & RelopCalls) ? 1 : 0;
  block.allowDivZero = (selector & AllowDivZero) ? 1 : 0;
  block.starstarMode = (selector & StarStarPwr) ? 1 : 0;
  block.zeroSqrtZeroDeriv = (selector & ZeroSqrtZeroDeriv) ? 1 : 0;
  CKTdefineConstant(circuit, "p", 2.0);
  CKTdefineParam(circuit, "s", 3.0);
  ExprMessageList messages;
  INPparseTree* defined = nullptr;
  INPparseTree::create(circuit, "gauss(1,0.1)*p", &defined, messages, ParseTreeOptions(0, YString()));
  CKTdefineParameter(circuit, defined, "g", "gauss(1,0.1)*p", "fuzz,1", false, true);
  // User functions, one calling another, one recursive and one without parameters.
  defineUserFunction(circuit, "f", {"x"}, "x*x+s", false);
  defineUserFunction(circuit, "h", {"x", "y"}, "if(x>y, f(x), log(y))", false);
  defineUserFunction(circuit, "r", {"x"}, "r(x)+1", false);
  defineUserFunction(circuit, "c", {}, "p*2", false);

  INPparseTree* built = nullptr;
  // Distributions are either kept for a statistical pass or, as in a
  // circuit-dependent expression, moved into parameters of their own.
  const bool hoist = (selector & KeepDistributions) == 0;
  INPparseTree::create(circuit, text.c_str(), &built, messages, ParseTreeOptions(1, "X1", dialect, true, hoist));
  std::unique_ptr<INPparseTree> tree(built);
  if (!tree)
    return;
  tree->simplify(circuit, messages, (selector & KeepDistributions) != 0, false);
  std::vector<Real80> solution(1024, 0.25L);
  std::vector<Quad> solutionQuad(1024, 0.25Q);
  for (const DerivativeVariable& variable : tree->vars)
    if (variable.equation >= static_cast<std::int32_t>(solution.size()))
      return;
  circuit->solution = solution.data();
  circuit->solutionQuad = solutionQuad.data();
  evaluateTree<double>(*tree, circuit);
  evaluateTree<Real80>(*tree, circuit);
  evaluateTree<Quad>(*tree, circuit);
  double value = 0;
  tree->evaluateValue(circuit, &value, nullptr);
  try {
    YString printed;
    printExpression(printed, tree->root);
    tree->copyNode(tree->root);
  } catch (const StackOverflowException&) {
  }
  circuit->solution = nullptr;
  circuit->solutionQuad = nullptr;
}

struct Input {
  std::uint8_t selector;
  std::string text;
};

void* runInput(void* argument) {
  const Input& input = *static_cast<const Input*>(argument);
  for (int dialect = 0; dialect < 4; ++dialect)
    parseAndWalk(input.text, dialect, input.selector);
  substituteTwice(input.text, input.selector & 3, input.selector);
  substituteAndEvaluate(input.text, input.selector & 3);
  buildAndEvaluate(input.text, input.selector & 3, input.selector);
  return nullptr;
}

// Stack of the thread that runs an input: a few thousand nesting levels of
// the walks fit, so an input of some kilobytes can reach the limit.
constexpr std::size_t InputStackBytes = 512 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NullMessageHandler quiet;
  static ScopedDefaultMessageHandler silence(&quiet);
  if (size == 0)
    return 0;
  Input input{data[0], std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
  input.text.resize(std::strlen(input.text.c_str()));
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, InputStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, runInput, &input) == 0)
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return 0;
}
