// Tree simplification: names looked up in the parameter table (and bound when
// they stay references), constant operands folded through the node's double
// implementation, levels raised by distributions, swept parameters, special
// variables and controlling variables.
#include "kernel/expr/TreeSimplification.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/ConstantFolding.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/JobFlagAccess.h"
#include "kernel/expr/SpecialVariables.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/TableFunctions.h"
#include "kernel/expr/VariableContext.h"
#include "platform/support/PrintfArg.h"

namespace {

// Reduces an expression tree in place and works out its dependency level. Simplifier walks
// operands before their parent: names become numbers or bound references, the preparation hooks
// run on built-in calls, and nodes with constant operands are then folded, so constants spread
// upwards. The level only rises during the walk, while problems are gathered in the message list
// and reported by a false result. simplifyAndOptimise wraps the walk: it chooses the starting
// level, catches a stack overflow, commits the level and may then run the optimiser.
void makeConstant(INPparseNode* node, double value) {
  node->kind = Constant;
  node->value = value;
  node->right = nullptr;
  node->implDouble = nullptr;
  node->name = YString();
}

template <class... A>
void addMessage(ExprMessageList& messages, const char* format, const A&... args) {
  messages.emplace_back(PrintfBuf::printf(format, {PrintfArg(args)...}));
}

// Picks the longer message for names such as x1.m; a plain m has no dot before it and gets the
// short one.
bool endsWithDotM(const YString& name) {
  const std::string_view text = name.view();
  return text.size() >= 2 && text[text.size() - 2] == '.' && (text.back() == 'm' || text.back() == 'M');
}

// Replaces the name by a number, binds it as a reference or rejects it with a message. The level
// is raised to that of the parameter's own expression, so a dependency passes on to whatever uses
// the parameter.
bool simplifyNameReference(Circuit* circuit, INPparseNode* node, ExprMessageList& messages, std::int32_t* level) {
  ParamLookupResult found;
  if (!circuit || !CKTgetVariableContext(circuit)->lookup(node->name.view(), &found)) {
    // A nameless node that the lookup does not find is accepted as it stands, since there is no
    // name to report.
    if (node->name.isEmpty())
      return true;
    if (endsWithDotM(node->name))
      addMessage(messages,
                 "Unknown parameter '%s'\nNote that the parameter 'M' is reserved as an implicit multiplier for "
                 "subcircuits. It may not be used as a subcircuit regular parameter unless it has been defined in "
                 "the default list in the .subckt line. This will disable its function as a subcircuit multiplier. "
                 "Alternatively set the option 'DisableSubcktMultiplier' to globally disable the subcircuit "
                 "multiplier feature",
                 node->name);
    else
      addMessage(messages, "Unknown parameter '%s'\n", node->name);
    return false;
  }
  const std::int32_t resultLevel = found.tree ? found.tree->level : 0;
  const INPparseNode* resultRoot = found.tree ? found.tree->root : nullptr;
  // A parameter without a tree is a plain number and counts as Constant. A tree without a root
  // counts as Name, so it takes the path of a parameter that is not constant.
  const std::int32_t resultKind = !found.tree ? Constant : (resultRoot ? resultRoot->kind : Name);
  const double resultValue = !found.tree ? found.value : (resultRoot && resultRoot->kind == Constant ? resultRoot->value : 0.0);
  *level = std::max(*level, resultLevel);
  const bool unbound = node->kind == Name || node->paramIndex < 0;
  // Stores the parameter's index and its context in the node, so that its value can be read later
  // without another search by name.
  auto bind = [&] {
    node->kind = ParamRef;
    node->index = 0;
    node->paramIndex = found.index;
    node->object = found.context;
  };
  if (resultKind == Constant) {
    if (!found.isVarying) {
      // A varying parameter must stay a reference even though it is constant now; folding it would
      // freeze the present value. Binding raises the level to at least 3. In the remaining cases
      // the node is left alone and only the level found above counts.
      makeConstant(node, resultValue);
    } else if (resultLevel == 0 || (resultLevel == 3 && unbound)) {
      bind();
      *level = std::max(*level, 3);
    }
    return true;
  }
  // simplifyAndOptimise commits levels of 1 and up, so 0 here means the parameter's expression has
  // not been given a level yet.
  if (resultLevel == 0) {
    addMessage(messages, "Illegal forward reference to parameter '%s'\n", node->name);
    return false;
  }
  // A name that resolution did not bind refers to a classified expression
  // parameter: read its value through the table.
  if (unbound)
    bind();
  return true;
}

// Folds a node whose operands are constants through its double implementation,
// in a frame that holds only the circuit.
void foldBinary(Circuit* circuit, const ParserState& state, INPparseNode* node) {
  // The caller has checked that both operands are constant and implDouble is set. With operands 2
  // and 3 a multiplication becomes the constant 6; when foldedValue gives nothing, the node is
  // kept for evaluation at run time.
  EvalContext frame = foldContext(circuit, &state.options.logic);
  const double value = fromAnyImpl<BinaryImplDouble>(node->implDouble)(node->left->value, node->right->value, frame);
  if (const auto folded = foldedValue(value, frame))
    makeConstant(node, *folded);
}

void foldUnary(Circuit* circuit, const ParserState& state, INPparseNode* node) {
  EvalContext frame = foldContext(circuit, &state.options.logic);
  const double value = fromAnyImpl<UnaryImplDouble>(node->implDouble)(node->left->value, frame);
  if (const auto folded = foldedValue(value, frame))
    makeConstant(node, *folded);
}

// A table call with a constant argument is looked up once, now.
void foldTableCall(Circuit* circuit, const ParserState& state, INPparseNode* node) {
  EvalContext frame = foldContext(circuit, &state.options.logic);
  double value = 0;
  // A failed lookup is no error at this stage: the node stays a TableCall and is evaluated later.
  if (evalTableCall<double>(node, &value, frame, TableCall) != 0)
    return;
  if (const auto folded = foldedValue(value, frame))
    makeConstant(node, *folded);
}

// Distribution has two operands too, but must not be folded like an ordinary operator; simplify
// sends it to its own method.
bool isFoldableTwoOperandKind(std::int32_t kind) { return isTwoOperandKind(kind) && kind != Distribution; }

// One simplification walk: the caller's circuit, message list and level, and
// what the built-ins' preparation hooks receive.
class Simplifier {
public:
  // The level and special-variable pointers are written through without a test and must not be
  // null. stateWords and probes are only handed to the hooks, and callers here do pass null for
  // them.
  Simplifier(Circuit* circuit, ParserState& state, bool keepDistributions, ExprMessageList& messages,
             std::int32_t* level, bool* usesSpecialVariable, std::int32_t* stateWords, std::int32_t mode,
             ExpressionProbeSink* probes)
      : circuit_(circuit), state_(state), keepDistributions_(keepDistributions), messages_(messages), level_(level),
        usesSpecialVariable_(usesSpecialVariable), stateWords_(stateWords), mode_(mode), probes_(probes) {}

  bool simplify(INPparseNode* node);

private:
  // keepDistributions_ becomes the hooks' statistical flag: with 0, prepareTolerance and
  // prepareDistribution turn their calls into the constant 1.
  bool prepare(INPparseNode* node) {
    return BuiltinFunctionTable::prepareCall(circuit_, state_, node, stateWords_, keepDistributions_ ? 1 : 0, level_,
                                             mode_, probes_);
  }
  // Two separate statements, not one && of the calls, so that the right side is walked after a
  // failure on the left and its messages and level are not lost.
  bool both(INPparseNode* node) {
    const bool left = simplify(node->left);
    const bool right = simplify(node->right);
    return left && right;
  }
  bool distribution(INPparseNode* node);

  Circuit* circuit_;
  ParserState& state_;
  bool keepDistributions_;
  ExprMessageList& messages_;
  std::int32_t* level_;
  bool* usesSpecialVariable_;
  std::int32_t* stateWords_;
  std::int32_t mode_;
  ExpressionProbeSink* probes_;
};

bool Simplifier::simplify(INPparseNode* node) {
  if (!node)
    return true;
  guardExpressionStack();
  const std::int32_t kind = node->kind;
  if (kind == Name || kind == ParamRef)
    return simplifyNameReference(circuit_, node, messages_, level_);
  if (isFoldableTwoOperandKind(kind)) {
    const bool ok = both(node);
    if (ok)
      prepare(node);
    // Tested after the walk, so operands that have just been folded count as constants: in (1 + 2)
    // * 4 the sum becomes 3 first and the product then 12.
    if (ok && node->left->isConstant() && node->right->isConstant() && node->implDouble)
      foldBinary(circuit_, state_, node);
    return ok;
  }
  switch (kind) {
  case Call1: {
    const bool ok = simplify(node->left) && prepare(node);
    // The kind is read again because the hook may have replaced the call.
    if (node->kind == Call1 && node->left->isConstant() && node->implDouble)
      foldUnary(circuit_, state_, node);
    return ok;
  }
  case ArgumentList:
  case UserCall:
    return both(node);
  case TableCall: {
    const bool ok = simplify(node->left);
    if (node->left->isConstant())
      foldTableCall(circuit_, state_, node);
    return ok;
  }
  case CallN:
    // Calls with argument lists are not folded here; only their hook can make them constant. It is
    // skipped when an argument failed.
    return simplify(node->left) && prepare(node);
  case SpecialVariable:
    *usesSpecialVariable_ = true;
    *level_ = std::max(*level_, specialVariableLevel(circuit_, node->index));
    return true;
  case Distribution:
    return distribution(node);
  default:
    return true;
  }
}

// When distributions are dropped the arguments are not walked, so unknown names inside them raise
// no message. When they are kept, the arguments must be constant after simplification: 0.1 * 2 is
// accepted, a reference to a varying parameter is not. A missing right operand is allowed.
bool Simplifier::distribution(INPparseNode* node) {
  if (!keepDistributions_) {
    makeConstant(node, 1.0);
    return true;
  }
  *level_ = std::max(*level_, 2);
  const bool ok = both(node);
  if (!node->left->isConstant() || (node->right && !node->right->isConstant())) {
    YString text;
    printExpression(text, node);
    addMessage(messages_, "Sub-expression '%s': MC distribution function must have constant arguments\n", text);
    return false;
  }
  return ok;
}

} // namespace

// Does not catch StackOverflowException; a direct caller has to handle it, as simplifyAndOptimise
// does.
bool CKTsimplifyNode(Circuit* circuit, ParserState& state, INPparseNode* node, bool keepDistributions,
                     ExprMessageList& messages, std::int32_t* level, bool* usesSpecialVariable,
                     std::int32_t* stateWords, std::int32_t mode, ExpressionProbeSink* probes) {
  return Simplifier(circuit, state, keepDistributions, messages, level, usesSpecialVariable, stateWords, mode, probes)
      .simplify(node);
}

bool INPparseTree::simplifyAndOptimise(Circuit* circuit, ExprMessageList& messages, std::int32_t* stateWords,
                                       bool keepDistributions, bool commitOnlyIfClean, std::int32_t mode,
                                       ExpressionProbeSink* probes) {
  const bool keep = keepDistributions || CKTisStatisticalRun(circuit);
  // The walk can only raise this start value. Without variables, an expression starts at 1,
  // reaches 2 with a kept distribution and 3 with a varying parameter; with variables it is 4 from
  // the outset.
  std::int32_t newLevel = numVars > 0 ? 4 : 1;
  bool usesSpecial = false;
  bool ok = false;
  try {
    ok = CKTsimplifyNode(circuit, parser, root, keep, messages, &newLevel, &usesSpecial, stateWords, mode, probes);
  } catch (const StackOverflowException&) {
    // From the walk itself, or from printing a message that quotes the tree.
    messages.emplace_back(ExpressionTooLarge);
  }
  // Runs after the walk, and also after an overflow, so that errors held by the parser state reach
  // the caller's list too.
  parser.copyErrors(messages);
  usesSpecialVariable = usesSpecialVariable || usesSpecial;
  // Only the level is held back when the result is not clean; changes already made to the nodes
  // remain, and so does the special-variable flag.
  if (!(commitOnlyIfClean && (usesSpecial || !ok)))
    level = newLevel;
  const std::int32_t optimiseOption = circuit && circuit->optionBlock ? circuit->optionBlock->optimise : 0;
  // Tests the committed level, which may still be the old one. Option value 1 optimises only trees
  // with user functions, 2 and above all that pass the level test, and 0 none.
  if (level > 2 && !keep && (optimiseOption > 1 || (optimiseOption == 1 && hasUserFunction))) {
    bool divideByZero = false;
    optimise(circuit, &divideByZero);
    if (divideByZero)
      messages.emplace_back(
          "Divide-by-zero detected in expression. This error can be overridden by specifying \".OPTIONS "
          "allowDivZero=1\" or \".OPTIONS pspiceCompatibility=1\". If either option is set, a division by a constant "
          "zero value will return a value of +/- 1E30.");
  }
  return ok;
}

bool INPparseTree::simplify(Circuit* circuit, ExprMessageList& messages, bool keepDistributions,
                            bool commitOnlyIfClean) {
  return simplifyAndOptimise(circuit, messages, nullptr, keepDistributions, commitOnlyIfClean, 4, nullptr);
}

// Differs from simplify in supplying a probe sink for the instance and in committing the level
// even when the walk fails.
bool INPparseTree::simplifyForInstance(Circuit* circuit, ExprMessageList& messages) {
  return simplifyAndOptimise(circuit, messages, nullptr, false, false, 4, CKTinstanceProbeSink(circuit, contextName));
}

bool INPparseTree::simplifyWithContext(Circuit* circuit, ExprMessageList& messages, std::int32_t* stateWords,
                                       std::int32_t mode, ExpressionProbeSink* probes) {
  return simplifyAndOptimise(circuit, messages, stateWords, false, false, mode, probes);
}
