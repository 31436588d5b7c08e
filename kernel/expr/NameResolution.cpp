// Name resolution while a tree is built: parameter names are bound to the
// circuit's parameter table, node voltages and branch currents become the
// tree's controlling variables, and the statistical calls of a
// circuit-dependent expression move into parameters of their own, and ddt and
// sdt calls become the voltages of internal behavioural sources.
#include <atomic>
#include <memory>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/DdtSource.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/UserFunctionContext.h"
#include "kernel/expr/VariableContext.h"

namespace {

// The same node (by equation number) or the same device (name, case-blind).
bool isSameVariable(const DerivativeVariable& a, const DerivativeVariable& b) {
  if (a.type != b.type)
    return false;
  return a.type == DerivativeVariable::NodeVoltage ? a.equation == b.equation : a.name.equalsNoCase(b.name.view());
}

// Names the internal nodes of time derivatives; process-wide, so that the
// names stay distinct across circuits and run threads.
std::atomic<std::uint64_t> ddtNodeCounter{0};

bool isStatisticalCall(const INPparseNode* node) {
  return node->kind == Distribution || (node->kind == CallN && isStatisticalFunctionName(node->name.view()));
}

// Moves a statistical call into a parameter named
// "<context>.<function>.<n>" that the statistical passes evaluate, and makes
// the call a name of that parameter. False (the call stays) for a lot
// function, which such an expression cannot use, and for a call that does
// not build.
bool hoistStatisticalCall(Circuit* circuit, INPparseTree& tree, INPparseNode* node, ExprMessageList& messages,
                          const ParseTreeOptions& options) {
  if (isLotFunctionName(node->name.view())) {
    messages.emplace_back("The LOT distribution function '" + node->name.str() +
                          "' cannot be used in circuit dependent expressions. Use a random variable assigned using "
                          ".PARAM instead");
    return false;
  }
  const ParseTreeOptions hoistedOptions(options.mode & 0xff, options.contextName, options.flags, options.lookupFlag,
                                        false);
  auto hoisted = std::make_unique<INPparseTree>();
  hoisted->contextName = options.contextName;
  if (!hoisted->build(circuit, hoisted->copyNode(node), messages, hoistedOptions))
    return false;
  const YString name(options.contextName.str() + "." + node->name.str() + "." + std::to_string(tree.nameCounter++));
  // A name defined before keeps its definition.
  CKTdefineImplicitParameter(circuit, hoisted.release(), name, YString(), YString(), true);
  INPparseNode reference;
  reference.kind = Name;
  reference.name = name;
  node->takeFieldsOf(reference);
  return true;
}

} // namespace

std::int32_t INPparseTree::variableIndex(const DerivativeVariable& variable) {
  for (std::int32_t i = 0; i < numVars; ++i)
    if (isSameVariable(vars[static_cast<std::size_t>(i)], variable))
      return i;
  addVariable(variable);
  return numVars - 1;
}

void INPparseTree::mergeVariables(const INPparseTree& other) {
  for (const DerivativeVariable& variable : other.vars) {
    bool known = false;
    for (auto it = vars.rbegin(); it != vars.rend() && !known; ++it)
      known = isSameVariable(*it, variable);
    if (!known)
      addVariable(variable);
  }
}

void INPparseTree::bindParameter(Circuit* circuit, INPparseNode* node, const ParseTreeOptions& options) {
  node->kind = ParamRef;
  node->index = 0;
  node->paramIndex = -1;
  node->object = nullptr;
  ParamLookupResult found;
  if (!CKTresolveParam(circuit, node->name, &found, options.lookupFlag))
    return;
  const INPparseTree* tree = found.tree;
  // An expression parameter that could not be built is left unbound; its
  // simplification reports the name.
  if (tree && tree->numVars > 0 && !tree->root)
    return;
  if (tree && tree->level == 2 && !options.contextName.isEmpty() && found.variable)
    found.variable->setReferenced();
  if (tree && tree->numVars > 0)
    mergeVariables(*tree);
  node->paramIndex = found.index;
  node->object = found.context;
  node->name = found.name;
}

void INPparseTree::resolveNames(Circuit* circuit, INPparseNode* node, ExprMessageList& messages,
                                const ParseTreeOptions& options) {
  std::unordered_set<const INPparseNode*> visited;
  resolveNode(circuit, node, messages, options, visited);
}

// Each distinct node is resolved once, however many parents share it.
void INPparseTree::resolveNode(Circuit* circuit, INPparseNode* node, ExprMessageList& messages,
                               const ParseTreeOptions& options, std::unordered_set<const INPparseNode*>& visited) {
  if (!node || !circuit || !visited.insert(node).second)
    return;
  guardExpressionStack();
  const std::int32_t kind = node->kind;
  if (options.hoistDistributions && isStatisticalCall(node)) {
    if (hoistStatisticalCall(circuit, *this, node, messages, options))
      bindParameter(circuit, node, options);
  } else if (kind == Name) {
    bindParameter(circuit, node, options);
  } else if (kind == ControlVariable) {
    registerControlVariable(circuit, node, options);
  } else if (node->isTimeDerivativeCall()) {
    rewriteTimeDerivative(circuit, node, options);
  } else if (isTwoOperandKind(kind) || kind == ArgumentList) {
    resolveNode(circuit, node->left, messages, options, visited);
    resolveNode(circuit, node->right, messages, options, visited);
  } else if (kind == Call1 || kind == TableCall || kind == CallN) {
    resolveNode(circuit, node->left, messages, options, visited);
  } else if (kind == UserCall) {
    expandUserCall(circuit, node, messages, options, visited);
  }
}

// A node voltage (the node found or created) or a branch current becomes a
// controlling variable of the tree; a node that cannot be made registers
// nothing.
void INPparseTree::registerControlVariable(Circuit* circuit, INPparseNode* node, const ParseTreeOptions& options) {
  DerivativeVariable variable;
  if (node->name.equalsNoCase("v")) {
    CKTnode* circuitNode = nullptr;
    CKTfindOrCreateNode(circuit, node->text.c_str(), "", &circuitNode, options.mode & 0xff);
    if (!circuitNode)
      return;
    variable.type = DerivativeVariable::NodeVoltage;
    variable.equation = circuitNode->number;
    variable.name = node->text;
  } else {
    variable.type = DerivativeVariable::BranchCurrent;
    variable.name = CKTinternName(circuit, node->text.c_str());
  }
  node->index = variableIndex(variable);
}

// The call becomes the voltage of a fresh internal node that a behavioural
// source drives with the derivative (ddt) or integral (sdt) of the argument.
// Without such a source the call stays and the structure check refuses it;
// an argument that does not build fails the whole expression with its
// messages.
void INPparseTree::rewriteTimeDerivative(Circuit* circuit, INPparseNode* node, const ParseTreeOptions& options) {
  DdtSourceRequest request;
  request.argument = node->left;
  request.integral = node->functionId == 65;
  request.nodeName = YString("$$ddt_internal#" + std::to_string(++ddtNodeCounter));
  ExprMessageList argumentMessages;
  if (!CKTmakeDdtSource(circuit, request, argumentMessages, static_cast<std::int32_t>(parseFlags),
                        options.mode & 0xff, options.contextName)) {
    for (const YString& message : argumentMessages)
      parser.addErrorText(message.str());
    return;
  }
  INPparseNode voltage;
  voltage.kind = ControlVariable;
  voltage.name = YString("v");
  voltage.text = request.nodeName;
  node->takeFieldsOf(voltage);
  registerControlVariable(circuit, node, options);
}

// The call becomes the resolved copy of the function's body; a call that
// cannot be expanded stays a UserCall, which fails the structure check.
void INPparseTree::expandUserCall(Circuit* circuit, INPparseNode* node, ExprMessageList& messages,
                                  const ParseTreeOptions& options, std::unordered_set<const INPparseNode*>& visited) {
  UserFunctionContext* functions = CKTexistingLocalData<UserFunctionContext>(circuit);
  INPparseNode* expanded = nullptr;
  if (!functions || functions->expand(circuit, node->name, node->left, &expanded, parser, contextName) != 0 ||
      !expanded)
    return;
  resolveNode(circuit, expanded, messages, options, visited);
  node->takeFieldsOf(*expanded);
  hasUserFunction = true;
}
