// Expression trees: creation from text, the structure check, derivative
// trees, solution indices, evaluation in the three precisions, and the
// per-circuit sets of live trees whose nodes the optimiser may share.
#include "kernel/expr/INPparseTree.h"

#include <cassert>
#include <unordered_map>
#include <unordered_set>

#include "kernel/Circuit.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/ExprInternalError.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/ExpressionSize.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/VariableReach.h"

namespace {

// Builds expression trees, differentiates them and evaluates them. Text goes through create and
// parse into build, which resolves names, checks size and structure, and then fills one derivative
// slot per controlling variable. Evaluation loads the variables from the circuit's solution,
// computes the sub-expressions or the root, and then the derivatives. StackOverflowException is
// caught in build and in the two evaluation entry points, which turn it into a message and a
// failure result. A tree is filed under its circuit in a mutex-guarded registry, through which
// adoptForeignNodes finds the trees whose nodes it must bring into their own pools.
constexpr const char* TreeModule = "Ckt\\CKTparseTree";

// Live trees by circuit: adoption touches only the trees of one circuit, so
// circuits simulated on other threads are never changed under them.
class LiveTreeRegistry {
public:
  // `from` must be the circuit the tree is filed under now, or the old entry would stay behind.
  // Emptied sets are dropped so that the map keeps no key for a circuit without trees.
  void move(INPparseTree* tree, Circuit* from, Circuit* to) {
    std::lock_guard lock(mutex_);
    if (auto it = trees_.find(from); it != trees_.end()) {
      it->second.erase(tree);
      if (it->second.empty())
        trees_.erase(it);
    }
    trees_[to].insert(tree);
  }
  void remove(INPparseTree* tree, Circuit* owner) {
    std::lock_guard lock(mutex_);
    if (auto it = trees_.find(owner); it != trees_.end()) {
      it->second.erase(tree);
      if (it->second.empty())
        trees_.erase(it);
    }
  }
  // Returns a copy, so the lock is not held while the caller works on the trees. The pointers do
  // not own: the trees must stay alive for as long as the caller uses the list.
  std::vector<INPparseTree*> treesOf(Circuit* circuit) {
    std::lock_guard lock(mutex_);
    auto it = trees_.find(circuit);
    return it == trees_.end() ? std::vector<INPparseTree*>{}
                              : std::vector<INPparseTree*>(it->second.begin(), it->second.end());
  }

private:
  std::mutex mutex_;
  std::unordered_map<Circuit*, std::unordered_set<INPparseTree*>> trees_;
};

// Built on first use. Since the tree constructor calls this, the registry is complete before any
// tree is and, for trees of static lifetime, is destroyed after them.
LiveTreeRegistry& liveTrees() {
  static LiveTreeRegistry registry;
  return registry;
}

// True when every node of the sub-tree can be evaluated: no unresolved name,
// no unexpanded user call, no missing operand, no multi-argument call whose
// implementation this build lacks (evaluating it would call through a null
// pointer), and, in a circuit, no ddt or sdt call: one is left only when no
// behavioural source could stand in for it, and alone it would evaluate to 0.
// The functions refused are named in `messages`.
bool checkStructure(const INPparseNode* node, ExprMessageList& messages, const Circuit* circuit) {
  if (!node)
    return false;
  guardExpressionStack();
  const std::int32_t kind = node->kind;
  if (kind == Name)
    return false;
  // The walk stops at the first failure, so one check names at most one refused function. A user
  // call fails even when its left side passes; that side is walked just so that a refused function
  // inside it gets named.
  if (isTwoOperandKind(kind) || kind == ArgumentList || kind == UserCall)
    return checkStructure(node->left, messages, circuit) &&
           (kind != UserCall && checkStructure(node->right, messages, circuit));
  if ((kind == CallN && !node->implDouble) || (circuit && node->isTimeDerivativeCall())) {
    messages.emplace_back(PrintfBuf::printf("Unknown function '%s'", {PrintfArg(node->name)}));
    return false;
  }
  if (kind == Call1 || kind == TableCall || kind == TableSlope || kind == CallN)
    return checkStructure(node->left, messages, circuit);
  if (kind == Constant || kind == ControlVariable || kind == ParamRef || kind == SpecialVariable)
    return true;
  reportExprInternalError(TreeModule, __LINE__);
  return false;
}

} // namespace

// With "convDiag" above 1, the probe sink of the instance that owns the
// expression, when its device offers one.
ExpressionProbeSink* CKTinstanceProbeSink(Circuit* circuit, const YString& contextName) {
  if (!circuit)
    return nullptr;
  // These cheap tests come before the instance lookup because evaluateWalk calls this whenever its
  // caller passed no sink. A convDiag of 1 still gives null; 2 goes on to the lookup.
  if (contextName.isEmpty() || !circuit->optionBlock || circuit->optionBlock->convDiag <= 1)
    return nullptr;
  int type = -1;
  DEVinstance* instance = nullptr;
  if (CKTfindInstance(circuit, &type, &instance, contextName.c_str(), true) != 0 || !instance || type < 0 ||
      !circuit->deviceDatabase)
    return nullptr;
  const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
  if (!device || !device->DEVexpressionData)
    return nullptr;
  return static_cast<ExpressionProbeSink*>(device->DEVexpressionData(circuit, instance));
}

// A new tree is filed under the null circuit, matching the initial owner_; build moves it once the
// circuit is known.
INPparseTree::INPparseTree() { liveTrees().move(this, nullptr, nullptr); }

INPparseTree::~INPparseTree() { liveTrees().remove(this, owner_); }

void INPparseTree::create(Circuit* circuit, const char* text, INPparseTree** out, ExprMessageList& messages,
                          const ParseTreeOptions& options) {
  auto tree = std::make_unique<INPparseTree>();
  tree->contextName = options.contextName;
  *out = tree->parse(circuit, text, messages, options) ? tree.release() : nullptr;
}

bool INPparseTree::parse(Circuit* circuit, const char* text, ExprMessageList& messages,
                         const ParseTreeOptions& options) {
  if (!text)
    return false;
  const ParserOptions parserOptions(circuit, options.flags);
  bool usesAmbiguous = false;
  const char* cursor = text;
  INPparseNode* parsed = ExpressionParser::parse(parser, cursor, parserOptions, usesAmbiguous);
  // Leftover text is recorded as a parser error rather than returned here. build runs even after a
  // failed parse, because it is the step that copies the parser's errors to `messages`.
  if (parsed && cursor)
    refuseTextLeft(cursor, parserOptions);
  return build(circuit, parsed, messages, options);
}

// The parse ends at the first token that cannot continue the expression;
// whatever follows it would otherwise be dropped without a word.
void INPparseTree::refuseTextLeft(const char* rest, const ParserOptions& options) {
  std::string_view left(rest);
  const auto start = left.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos)
    return;
  // Trims blanks at both ends for the message: a rest of "  b c \n" is reported as 'b c'.
  left.remove_prefix(start);
  left = left.substr(0, left.find_last_not_of(" \t\r\n") + 1);
  const std::string text(left);
  if (!options.ternaryEnabled && (left.front() == '?' || left.front() == ':'))
    parser.addError("Syntax error in expression. Text not understood: '%s' ('?' and ':' are not operators with "
                    "'.options disableTernaryConditional')",
                    text);
  else
    parser.addError("Syntax error in expression. Text not understood: '%s'", text);
}

bool INPparseTree::build(Circuit* circuit, INPparseNode* parsedRoot, ExprMessageList& messages,
                         const ParseTreeOptions& options) {
  parseFlags = static_cast<std::uint32_t>(options.flags);
  // The registry entry and owner_ change together, since the destructor removes the tree from the
  // set that owner_ names.
  if (circuit != owner_) {
    liveTrees().move(this, owner_, circuit);
    owner_ = circuit;
  }
  try {
    if (buildAround(circuit, parsedRoot, messages, options))
      return true;
  } catch (const StackOverflowException&) {
    messages.emplace_back(ExpressionTooLarge);
  }
  // Dropping the root and derivatives makes a later evaluation take the noExpression path instead
  // of walking a half-built tree. The nodes themselves remain in the parser's pool.
  root = nullptr;
  derivatives.clear();
  return false;
}

bool INPparseTree::buildAround(Circuit* circuit, INPparseNode* parsedRoot, ExprMessageList& messages,
                               const ParseTreeOptions& options) {
  // Guards against trees that are small in memory but large to walk. If both operands of each node
  // are the same node, 19 such levels above a leaf are 20 distinct nodes but 2^20 - 1 = 1,048,575
  // visits, which exceeds the limit of 1,000,000. A null node counts 0 and passes.
  auto tooLarge = [&messages](const INPparseNode* node) {
    if (expandedNodeCount(node) <= MaxExpandedNodes)
      return false;
    messages.emplace_back(ExpressionTooLarge);
    return true;
  };
  if (parsedRoot && tooLarge(parsedRoot))
    return false;
  // Without a circuit this step is skipped, so a name still in the tree makes checkStructure
  // refuse it below.
  if (parsedRoot && circuit)
    resolveNames(circuit, parsedRoot, messages, options);
  if (!parsedRoot || parser.hasErrors()) {
    parser.copyErrors(messages);
    return false;
  }
  // Resolution may have expanded user functions into the tree.
  if (tooLarge(parsedRoot))
    return false;
  if (!checkStructure(parsedRoot, messages, circuit)) {
    messages.emplace_back("Syntax error in expression");
    return false;
  }
  root = parsedRoot;
  // Slot i belongs to vars[i]. This has to follow name resolution, which is what enters the
  // controlling variables and so settles numVars.
  derivatives.assign(static_cast<std::size_t>(numVars), nullptr);
  if (numVars > 0) {
    VariableReach reach(circuit, root, vars);
    for (std::size_t i = 0; i < derivatives.size(); ++i) {
      reach.select(i);
      // The result may be null, which evaluateWalk reads as a derivative of zero. Each derivative
      // is measured on its own, and one that is too large fails the whole build.
      derivatives[i] = ExpressionParser::differentiate(parser, root, vars[i], circuit, &reach);
      if (tooLarge(derivatives[i]))
        return false;
    }
  }
  // Messages left in the parser state by differentiation are passed on here, but they do not fail
  // the build.
  parser.copyErrors(messages);
  return true;
}

const std::int32_t* INPparseTree::getRhsIndex(Circuit* circuit) {
  if (numVars < 1)
    return nullptr;
  // The first call fills the table, even when several threads evaluate at once, and later calls
  // reuse it whatever circuit they pass. The variables must therefore be complete before the first
  // evaluation.
  std::call_once(rhsIndexOnce_, [this, circuit] {
    rhsIndex.resize(vars.size());
    for (std::size_t i = 0; i < vars.size(); ++i) {
      const DerivativeVariable& variable = vars[i];
      // A branch current is looked up by its interned name; the other variables already carry
      // their equation number.
      if (variable.type == DerivativeVariable::BranchCurrent && circuit)
        rhsIndex[i] = CKTfindBranch(circuit, CKTinternName(circuit, variable.name.c_str()));
      else
        rhsIndex[i] = variable.equation;
    }
  });
  return rhsIndex.data();
}

// A tree whose building failed has no expression to evaluate.
std::int32_t INPparseTree::noExpression() {
  reportError("Syntax error in expression");
  return E_BADEXPR;
}

// Maps a number type to its own result vector, so the evaluation template can be written once and
// the three precisions do not overwrite each other's sub-expression values.
template <>
std::vector<double>& INPparseTree::subValuesOf<double>() {
  return subValues;
}
template <>
std::vector<Real80>& INPparseTree::subValuesOf<Real80>() {
  return subValuesExtended;
}
template <>
std::vector<Quad>& INPparseTree::subValuesOf<Quad>() {
  return subValuesQuad;
}
template <>
const std::vector<double>& INPparseTree::subValuesOf<double>() const {
  return subValues;
}
template <>
const std::vector<Real80>& INPparseTree::subValuesOf<Real80>() const {
  return subValuesExtended;
}
template <>
const std::vector<Quad>& INPparseTree::subValuesOf<Quad>() const {
  return subValuesQuad;
}

template <class T>
std::int32_t INPparseTree::evaluate(Circuit* circuit, T* value, T* variableValues, T* derivativeValues,
                                    bool* overflow, ExpressionProbeSink* probeSink) {
  try {
    return evaluateWalk(circuit, value, variableValues, derivativeValues, overflow, probeSink);
  } catch (const StackOverflowException&) {
    return tooLargeToEvaluate();
  }
}

// A tree that the stack of this thread cannot walk (built on a thread with
// more stack) fails with a message instead of overrunning the stack.
std::int32_t INPparseTree::tooLargeToEvaluate() {
  reportError(ExpressionTooLarge);
  return E_BADEXPR;
}

template <class T>
std::int32_t INPparseTree::evaluateWalk(Circuit* circuit, T* value, T* variableValues, T* derivativeValues,
                                        bool* overflow, ExpressionProbeSink* probeSink) {
  if (numVars > 0) {
    assert(circuit && variableValues);
    const std::int32_t* index = getRhsIndex(circuit);
    // double and 80-bit read the 80-bit solution; binary128 its own.
    for (std::int32_t i = 0; i < numVars; ++i) {
      if constexpr (std::is_same_v<T, Quad>)
        variableValues[i] = circuit->solutionQuad[index[i]];
      else
        variableValues[i] = static_cast<T>(circuit->solution[index[i]]);
    }
  }
  if (!probeSink && circuit)
    probeSink = CKTinstanceProbeSink(circuit, contextName);
  // Each expression gets its own context, so an overflow in one sub-expression or derivative does
  // not mark another.
  auto freshContext = [&](ExpressionProbeSink* sink) {
    EvalContext context;
    context.tree = this;
    context.values = variableValues;
    context.circuit = circuit;
    context.probeSink = sink;
    context.logic = &logicLevels();
    return context;
  };
  EvalContext main = freshContext(probeSink);
  std::int32_t code = 0;
  if (!subExpressions.empty()) {
    std::vector<T>& values = subValuesOf<T>();
    // numSub is one less than the number of entries: with numSub = 2, entries 0 and 1 are shared
    // sub-expressions and entry 2 is the main expression.
    assert(subExpressions.size() == static_cast<std::size_t>(numSub) + 1 && values.size() == subExpressions.size() &&
           subErrors.size() == subExpressions.size());
    for (std::int32_t i = 0; i < numSub && code == 0; ++i) {
      EvalContext sub = freshContext(probeSink);
      code = evaluateNodeAs(subExpressions[static_cast<std::size_t>(i)], &values[static_cast<std::size_t>(i)], sub);
      // An overflow here is only recorded, for getSubValue to report; it does not stop the loop. A
      // non-zero code does.
      subErrors[static_cast<std::size_t>(i)] = sub.overflow;
    }
    if (code == 0) {
      code = evaluateNodeAs(subExpressions[static_cast<std::size_t>(numSub)], &values[static_cast<std::size_t>(numSub)],
                            main);
      *value = values[static_cast<std::size_t>(numSub)];
    }
  } else if (root) {
    code = evaluateNodeAs(root, value, main);
  } else {
    return noExpression();
  }
  // The flag is set but never cleared here, so the caller must initialise it. Derivatives are
  // skipped, and the returned code alone does not tell of the overflow.
  if (main.overflow) {
    if (overflow)
      *overflow = true;
    return code;
  }
  for (std::int32_t i = 0; i < numVars && code == 0; ++i) {
    const INPparseNode* derivative = derivatives[static_cast<std::size_t>(i)];
    if (!derivative) {
      derivativeValues[i] = 0;
      continue;
    }
    // Derivatives run without a sink, so probes see the value expressions only.
    EvalContext context = freshContext(nullptr);
    code = evaluateNodeAs(derivative, &derivativeValues[i], context);
  }
  return code;
}

// The template bodies live in this source file, so other files can link only against the
// precisions instantiated here.
template std::int32_t INPparseTree::evaluate<double>(Circuit*, double*, double*, double*, bool*,
                                                     ExpressionProbeSink*);
template std::int32_t INPparseTree::evaluate<Real80>(Circuit*, Real80*, Real80*, Real80*, bool*,
                                                     ExpressionProbeSink*);
template std::int32_t INPparseTree::evaluate<Quad>(Circuit*, Quad*, Quad*, Quad*, bool*, ExpressionProbeSink*);

std::int32_t INPparseTree::evaluateValue(Circuit* circuit, double* value, DistributionScope* scope) {
  try {
    return evaluateValueWalk(circuit, value, scope);
  } catch (const StackOverflowException&) {
    return tooLargeToEvaluate();
  }
}

// Variables are not loaded and context.values is not set, so the tree must have no controlling
// variables. One context, with the caller's distribution scope, serves all sub-expressions.
std::int32_t INPparseTree::evaluateValueWalk(Circuit* circuit, double* value, DistributionScope* scope) {
  EvalContext context;
  context.tree = this;
  context.circuit = circuit;
  context.scope = scope;
  context.logic = &logicLevels();
  if (!subExpressions.empty()) {
    assert(subExpressions.size() == static_cast<std::size_t>(numSub) + 1 && subValues.size() == subExpressions.size());
    std::int32_t code = 0;
    // The bound is inclusive, so the main expression at index numSub is computed in the same loop,
    // last.
    for (std::int32_t i = 0; i <= numSub; ++i)
      code = evaluateNode(subExpressions[static_cast<std::size_t>(i)], &subValues[static_cast<std::size_t>(i)],
                          context);
    *value = subValues[static_cast<std::size_t>(numSub)];
    return code;
  }
  if (!root)
    return noExpression();
  return evaluateNode(root, value, context);
}

template <class T>
T INPparseTree::getSubValue(std::int32_t index, bool* overflow) const {
  const std::vector<T>& values = subValuesOf<T>();
  // An index out of range, or a precision whose vector has no such entry, yields 0 and leaves
  // `overflow` untouched.
  if (index < 0 || index > numSub || static_cast<std::size_t>(index) >= values.size() ||
      static_cast<std::size_t>(index) >= subErrors.size())
    return 0;
  if (overflow)
    *overflow = subErrors[static_cast<std::size_t>(index)] != 0;
  return values[static_cast<std::size_t>(index)];
}

template double INPparseTree::getSubValue<double>(std::int32_t, bool*) const;
template Real80 INPparseTree::getSubValue<Real80>(std::int32_t, bool*) const;
template Quad INPparseTree::getSubValue<Quad>(std::int32_t, bool*) const;

void INPparseTree::setConstant(double x) {
  if (!root) {
    parseFlags = 0;
    root = parser.makeConstant(x);
    return;
  }
  // The root node is changed in place, so pointers to it stay valid and now see the constant.
  // Clearing the name, text and implementation removes what belonged to the former kind.
  if (root->kind != Constant) {
    root->kind = Constant;
    root->right = nullptr;
    root->name = YString();
    root->text = YString();
    root->implDouble = nullptr;
  }
  root->value = x;
}

// The slot is taken by reference so that a copied node replaces the foreign one in its parent, or
// in the tree's own list.
void INPparseTree::adopt(INPparseNode*& slot) {
  if (!slot)
    return;
  guardExpressionStack();
  // The copy comes before the descent: the recursion then rewrites the child pointers of this
  // tree's copy and leaves the other tree's node alone. Nodes already owned are still descended,
  // as their operands may be foreign.
  if (slot->pool != &parser)
    slot = parser.fieldCopy(*slot);
  const std::int32_t kind = slot->kind;
  if (kind == Call1 || kind == TableCall || kind == UserCall || kind == CallN) {
    adopt(slot->left);
  } else if (isTwoOperandKind(kind) || kind == ArgumentList) {
    adopt(slot->left);
    adopt(slot->right);
  }
}

void INPparseTree::adoptForeignNodes(Circuit* circuit) {
  for (INPparseTree* tree : liveTrees().treesOf(circuit)) {
    // Once a tree has sub-expressions, evaluation starts from them instead of the root, so they
    // are the entry points to adopt.
    if (!tree->subExpressions.empty()) {
      for (INPparseNode*& sub : tree->subExpressions)
        tree->adopt(sub);
    } else if (tree->root) {
      tree->adopt(tree->root);
    }
    for (INPparseNode*& derivative : tree->derivatives)
      tree->adopt(derivative);
  }
}
