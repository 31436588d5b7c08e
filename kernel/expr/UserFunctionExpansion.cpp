// Expansion of a user-function call: a copy of the body in the calling tree,
// each parameter replaced by its argument, or by a generated parameter that
// holds an argument expression so that it is evaluated once. The copies one
// tree receives are counted, so that functions whose bodies call the next one
// twice over (2^depth copies from a few short lines) are refused.
#include <memory>
#include <unordered_set>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/ExpressionSize.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/UserFunctionContext.h"
#include "kernel/expr/VariableContext.h"

namespace {

// A generated parameter is a tree of its own: it costs about as much memory
// as this many nodes, besides the nodes of its argument.
constexpr std::size_t GeneratedParameterCost = 16;

// The state that pays for expansions made in `state`: the tree being built,
// or the tree whose argument a generated parameter holds.
ParserState& payerOf(ParserState& state) {
  ParserState* payer = &state;
  while (payer->expansionPayer)
    payer = payer->expansionPayer;
  return *payer;
}

// False, with the message, once a tree has been given as many copied nodes
// as an expression may hold.
bool withinBudget(ParserState& caller) {
  if (payerOf(caller).expansionCost <= MaxExpandedNodes)
    return true;
  caller.addError("%s", ExpressionTooLarge);
  return false;
}

// Arguments that are copied into the body as they are.
bool isSimpleArgument(const INPparseNode* node) {
  return node->kind == Name || node->kind == Constant || node->kind == ControlVariable ||
         node->kind == SpecialVariable;
}

class Substitution {
public:
  Substitution(Circuit* circuit, UserFunction& function, const std::vector<INPparseNode*>& arguments,
               ParserState& caller, const YString& contextText)
      : circuit_(circuit), function_(function), arguments_(arguments), generated_(arguments.size()),
        caller_(caller), contextText_(contextText) {}

  int substitute(INPparseNode* node);

private:
  int replaceParameter(INPparseNode* node, std::size_t d);
  int generateParameter(std::size_t d);

  Circuit* circuit_;
  UserFunction& function_;
  const std::vector<INPparseNode*>& arguments_;
  std::vector<YString> generated_; // name of the parameter generated for each argument
  ParserState& caller_;
  const YString& contextText_;
  std::unordered_set<const INPparseNode*> visited_; // the copy keeps the body's shared operands
};

int Substitution::substitute(INPparseNode* node) {
  if (!node || !visited_.insert(node).second)
    return 0;
  guardExpressionStack();
  const std::int32_t kind = node->kind;
  if (kind == Name) {
    for (std::size_t d = 0; d < function_.parameters.size(); ++d)
      if (node->name.equalsNoCase(function_.parameters[d].view()))
        return replaceParameter(node, d);
    return 0;
  }
  if (kind == Call1 || kind == TableCall || kind == UserCall || kind == CallN)
    return substitute(node->left);
  if (isTwoOperandKind(kind) || kind == ArgumentList) {
    const int code = substitute(node->left);
    return code != 0 ? code : substitute(node->right);
  }
  return 0;
}

int Substitution::replaceParameter(INPparseNode* node, std::size_t d) {
  const INPparseNode* argument = arguments_[d];
  if (isSimpleArgument(argument)) {
    node->takeFieldsOf(*argument);
    return 0;
  }
  if (generated_[d].isEmpty())
    if (const int code = generateParameter(d))
      return code;
  node->name = generated_[d];
  return 0;
}

int Substitution::generateParameter(std::size_t d) {
  if (!withinBudget(caller_))
    return E_BADEXPR;
  auto tree = std::make_unique<INPparseTree>();
  tree->contextName = contextText_;
  INPparseNode* argument = tree->copyNode(arguments_[d]);
  ParserState& payer = payerOf(caller_);
  payer.expansionCost += GeneratedParameterCost + tree->parser.nodeCount();
  ExprMessageList messages;
  tree->parser.expansionPayer = &payer;
  const bool built = tree->build(circuit_, argument, messages, ParseTreeOptions(0, YString(), function_.dialect));
  tree->parser.expansionPayer = nullptr;
  for (const YString& message : messages)
    caller_.addError("%s", message);
  if (!built || !messages.empty())
    return E_BADEXPR;
  const YString name("$" + function_.name.str() + "_" + function_.parameters[d].str() + "_" +
                     std::to_string(function_.nextSerial++));
  if (CKTdefineParameter(circuit_, tree.release(), name, YString(), YString(), function_.definitionFlag, false) != 0) {
    caller_.addError("Parameter '%s' has already been defined", name);
    return E_BADEXPR;
  }
  generated_[d] = name;
  return 0;
}

} // namespace

int UserFunctionContext::expand(Circuit* circuit, const YString& name, INPparseNode* arguments, INPparseNode** root,
                                ParserState& caller, const YString& contextText) {
  const auto found = functions_.find(name.view());
  if (found == functions_.end() || !found->second->root)
    return E_BADEXPR;
  UserFunction& function = *found->second;
  const std::vector<INPparseNode*> nodes = argumentNodesInOrder(arguments);
  if (nodes.size() != function.parameters.size()) {
    caller.addError("Incorrect number of arguments to user function '%s'", function.name);
    return E_BADEXPR;
  }
  if (!withinBudget(caller))
    return E_BADEXPR;
  const std::size_t poolBefore = caller.nodeCount();
  INPparseNode* copy = caller.copyNode(function.root);
  payerOf(caller).expansionCost += caller.nodeCount() - poolBefore;
  Substitution substitution(circuit, function, nodes, caller, contextText);
  const int code = substitution.substitute(copy);
  *root = copy;
  return code;
}
