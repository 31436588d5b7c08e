// Tree simplification: names looked up in the parameter table (and bound when
// they stay references), constant operands folded through the node's double
// implementation, levels raised by distributions, swept parameters, special
// variables and controlling variables.
#include "Ckt/expr/TreeSimplification.h"

#include <algorithm>

#include "Ckt/expr/ConstantFolding.h"
#include "Ckt/expr/ExpressionPrinter.h"
#include "Ckt/expr/INPparseTree.h"
#include "Ckt/expr/JobFlagAccess.h"
#include "Ckt/expr/SpecialVariables.h"
#include "Ckt/expr/VariableContext.h"
#include "platform/kelvar/PrintfArg.h"

namespace {

// Rewrites an expression tree in place from the leaves up and works out one dependency level for
// the whole tree. CKTsimplifyTree picks the starting level and decides whether distribution calls
// survive, then CKTsimplifyNode walks the tree, sending names to simplifyNameReference and
// constant operands to the fold helpers. Level, messages and the special-variable flag are shared
// by the entire walk, and the level is only ever raised. A node that becomes a number goes through
// makeConstant, which drops its right operand, implementation and name but leaves the left link in
// place.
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

// "x1.m" and "x1.M" match; a bare "m" does not, because the dot is required.
bool endsWithDotM(const YString& name) {
  const std::string_view text = name.view();
  return text.size() >= 2 && text[text.size() - 2] == '.' && (text.back() == 'm' || text.back() == 'M');
}

bool simplifyNameReference(Circuit* circuit, INPparseNode* node, ExprMessageList& messages, std::int32_t* level) {
  ParamLookupResult found;
  // A null circuit ends up on the same path as a failed lookup, so no name can be resolved without
  // one.
  if (!circuit || !CKTgetVariableContext(circuit)->lookup(node->name.view(), &found)) {
    // A reference with an empty name is accepted silently and left unchanged.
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
  // A parameter without a tree is a plain number and counts as a level 0 constant. A tree without
  // a root is treated as a name, so it can never be inlined.
  const std::int32_t resultLevel = found.tree ? found.tree->level : 0;
  const INPparseNode* resultRoot = found.tree ? found.tree->root : nullptr;
  const std::int32_t resultKind = !found.tree ? Constant : (resultRoot ? resultRoot->kind : Name);
  const double resultValue = !found.tree ? found.value : (resultRoot && resultRoot->kind == Constant ? resultRoot->value : 0.0);
  *level = std::max(*level, resultLevel);
  // True for a plain name and for a reference that has no table index yet.
  const bool unbound = node->kind == Name || node->paramIndex < 0;
  auto bind = [&] {
    node->kind = ParamRef;
    node->index = 0;
    node->paramIndex = found.index;
    node->object = found.context;
  };
  if (resultKind == Constant) {
    // A fixed value is copied into the node, which lets the parent fold too: with x = 4, the tree
    // 2*x becomes the constant 8.
    if (!found.isVarying) {
      makeConstant(node, resultValue);
    } else if (resultLevel == 0 || (resultLevel == 3 && unbound)) {
      // A constant that may vary has to be read through the table at each evaluation, so it is
      // bound instead of copied and the level becomes at least 3.
      bind();
      *level = std::max(*level, 3);
    }
    return true;
  }
  // CKTsimplifyTree commits a level of 1 or more, so a non-constant parameter still at level 0 has
  // no committed level and cannot be used yet.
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
  EvalContext frame = foldContext(circuit, &state.options.logic);
  const double value = fromAnyImpl<BinaryImplDouble>(node->implDouble)(node->left->value, node->right->value, frame);
  // When foldedValue gives nothing, the node stays an operation and is left for evaluation time.
  if (const auto folded = foldedValue(value, frame))
    makeConstant(node, *folded);
}

void foldUnary(Circuit* circuit, const ParserState& state, INPparseNode* node) {
  EvalContext frame = foldContext(circuit, &state.options.logic);
  const double value = fromAnyImpl<UnaryImplDouble>(node->implDouble)(node->left->value, frame);
  if (const auto folded = foldedValue(value, frame))
    makeConstant(node, *folded);
}

// Distribution calls also have two operands, but folding them would run the generator while
// simplifying.
bool isFoldableTwoOperandKind(std::int32_t kind) { return isTwoOperandKind(kind) && kind != Distribution; }

} // namespace

bool CKTsimplifyNode(Circuit* circuit, ParserState& state, INPparseNode* node, bool keepDistributions,
                     ExprMessageList& messages, std::int32_t* level, bool* usesSpecialVariable) {
  if (!node)
    return true;
  // The walk recurses once per nesting level; running out of stack surfaces as
  // StackOverflowException, which CKTsimplifyTree turns into a message.
  guardExpressionStack();
  const std::int32_t kind = node->kind;
  if (kind == Name || kind == ParamRef)
    return simplifyNameReference(circuit, node, messages, level);
  if (isFoldableTwoOperandKind(kind)) {
    const bool left = CKTsimplifyNode(circuit, state, node->left, keepDistributions, messages, level, usesSpecialVariable);
    // The right side is visited even when the left has failed, so two unknown names in one sum
    // produce two messages.
    const bool right = CKTsimplifyNode(circuit, state, node->right, keepDistributions, messages, level, usesSpecialVariable);
    // The children are already simplified here, so folding climbs: in (2*3)+1 the product becomes
    // 6 and then the sum becomes 7.
    if (left && right && node->left->isConstant() && node->right->isConstant() && node->implDouble)
      foldBinary(circuit, state, node);
    return left && right;
  }
  switch (kind) {
  case Call1: {
    const bool ok = CKTsimplifyNode(circuit, state, node->left, keepDistributions, messages, level, usesSpecialVariable);
    if (ok && node->left->isConstant() && node->implDouble)
      foldUnary(circuit, state, node);
    return ok;
  }
  case ArgumentList:
  case UserCall: {
    const bool left = CKTsimplifyNode(circuit, state, node->left, keepDistributions, messages, level, usesSpecialVariable);
    const bool right = CKTsimplifyNode(circuit, state, node->right, keepDistributions, messages, level, usesSpecialVariable);
    return left && right;
  }
  // Only the arguments are simplified; the call itself stays, even when all of them are constants.
  case TableCall:
  case CallN:
    return CKTsimplifyNode(circuit, state, node->left, keepDistributions, messages, level, usesSpecialVariable);
  case SpecialVariable:
    *usesSpecialVariable = true;
    *level = std::max(*level, specialVariableLevel(circuit, node->index));
    return true;
  case Distribution: {
    // The arguments are not visited in this case, so an unknown name inside them causes no
    // message.
    if (!keepDistributions) {
      makeConstant(node, 1.0);
      return true;
    }
    *level = std::max(*level, 2);
    const bool left = CKTsimplifyNode(circuit, state, node->left, keepDistributions, messages, level, usesSpecialVariable);
    const bool right = CKTsimplifyNode(circuit, state, node->right, keepDistributions, messages, level, usesSpecialVariable);
    // Tested after the arguments are simplified, so 0.1*2 is accepted as a constant. The second
    // argument may be absent, the first may not.
    if (!node->left->isConstant() || (node->right && !node->right->isConstant())) {
      YString text;
      printExpression(text, node);
      addMessage(messages, "Sub-expression '%s': MC distribution function must have constant arguments\n", text);
      return false;
    }
    return left && right;
  }
  default:
    return true;
  }
}

bool CKTsimplifyTree(INPparseTree* tree, Circuit* circuit, ExprMessageList& messages, bool keepDistributions,
                     bool commitOnlyIfClean) {
  const bool keep = keepDistributions || CKTisStatisticalRun(circuit);
  // Controlling variables put the tree at 4 from the start; otherwise it begins at 1, and a kept
  // distribution call raises that to 2.
  std::int32_t level = tree->numVars > 0 ? 4 : 1;
  bool usesSpecial = false;
  bool ok = false;
  try {
    ok = CKTsimplifyNode(circuit, tree->parser, tree->root, keep, messages, &level, &usesSpecial);
  } catch (const StackOverflowException&) {
    // From the walk itself, or from printing a message that quotes the tree.
    messages.emplace_back(ExpressionTooLarge);
  }
  tree->parser.copyErrors(messages);
  // Once set, the flag stays set through later simplifications, even if they meet no special
  // variable.
  tree->usesSpecialVariable = tree->usesSpecialVariable || usesSpecial;
  // Only the level is held back. Folding and binding have already changed the nodes, and a refused
  // commit does not undo them.
  if (!(commitOnlyIfClean && (usesSpecial || !ok)))
    tree->level = level;
  return ok;
}

bool CKTsimplifyTreeForInstance(INPparseTree* tree, Circuit* circuit, ExprMessageList& messages) {
  return CKTsimplifyTree(tree, circuit, messages, false, false);
}
