// Variables that name resolution creates on demand from the running circuit:
// node voltages written "n(<node>)" or named like a node, device quantities
// written "<instance>#<quantity>"; and the derivative references of parameters.
#include <cctype>

#include "kernel/CKTnode.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/Readback.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ReadbackVariable.h"
#include "kernel/expr/VariableContext.h"

namespace {

// "n(out)" (any case) names node "out": the token up to a blank, tab or ")".
bool nodeOfNFunction(std::string_view name, std::string* node) {
  // The length test comes first, since both name[0] and name[1] are read. A name such as "n1"
  // fails on the bracket and is left for the node lookup by plain name.
  if (name.size() < 2 || std::tolower(static_cast<unsigned char>(name[0])) != 'n' || name[1] != '(')
    return false;
  std::string_view rest = name.substr(2);
  // Without a terminator the position is npos and substr keeps the whole rest, so "n(out" also
  // gives "out". A blank right after the bracket gives an empty name.
  const std::size_t end = rest.find_first_of(" \t)");
  *node = std::string(rest.substr(0, end));
  return true;
}

} // namespace

// Returns the name under which the variable was added, or an empty string if none was made. The
// two can differ: for "n(out)" the variable is added as "out", so the caller has to go on with the
// returned name.
std::string VariableContext::createCircuitVariable(Circuit* circuit, std::string_view name) {
  std::string nodeName;
  if (!nodeOfNFunction(name, &nodeName)) {
    int kind = NameSpaceUndefined;
    CKTfindNameSpace(circuit, YString(name), &kind);
    if (kind != NameSpaceNode)
      return createReadbackVariable(circuit, name);
    nodeName = std::string(name);
  }
  CKTnode* node = nullptr;
  if (CKTfindNodeByName(circuit, &node, nodeName.c_str()) != 0 || !node)
    return {};
  add(new NodeVariable(YString(nodeName), node->isHidden(), circuit, node->number));
  return nodeName;
}

// Rewrites the node in place as the derivative of the named parameter by the given variable: a
// number where that is already known, else a reference into the parameter's tree.
void VariableContext::derivativeNode(std::string_view name, const DerivativeVariable& variable, INPparseNode* node) {
  auto makeConstant = [node](double value) {
    node->kind = Constant;
    node->value = value;
    node->right = nullptr;
    node->implDouble = nullptr;
    node->object = nullptr;
    node->name = YString();
  };
  std::int32_t index = -1;
  const Variable* parameter = find(name, &index);
  const INPparseTree* tree = parameter ? parameter->getTree() : nullptr;
  // A parameter that is missing, has no tree or depends on no variables has derivative 0.
  if (!tree || tree->numVars == 0) {
    makeConstant(0);
    return;
  }
  for (std::int32_t i = tree->numVars - 1; i >= 0; --i) {
    const DerivativeVariable& candidate = tree->vars[static_cast<std::size_t>(i)];
    if (candidate.type != variable.type)
      continue;
    // Node voltages must agree in equation number as well as name; other variables are matched by
    // name alone, ignoring case.
    const bool same = variable.type == DerivativeVariable::NodeVoltage
                          ? candidate.equation == variable.equation && candidate.name == variable.name
                          : candidate.name.equalsNoCase(variable.name.view());
    if (!same)
      continue;
    // The derivative list can be shorter than the variable list; a missing entry counts as not
    // constant and becomes a reference.
    const INPparseNode* derivative =
        static_cast<std::size_t>(i) < tree->derivatives.size() ? tree->derivatives[static_cast<std::size_t>(i)] : nullptr;
    if (derivative && derivative->kind == Constant) {
      makeConstant(derivative->value);
      return;
    }
    node->kind = ParamRef;
    // The index is one-based: the derivative by vars[0] is stored as 1.
    node->index = i + 1;
    node->paramIndex = index;
    node->object = this;
    const char* prefix = variable.type == DerivativeVariable::NodeVoltage ? "v" : "i";
    // Parameter "g" and node "out" give "D_g_vout".
    node->name = YString("D_" + parameter->name.str() + "_" + prefix + variable.name.str());
    return;
  }
  makeConstant(0);
}

int CKTparamDerivativeNode(Circuit* circuit, const YString& name, int, const DerivativeVariable* variable,
                           INPparseNode* node) {
  // The result is 1 even if the derivative turns out to be the constant 0.
  CKTgetVariableContext(circuit)->derivativeNode(name.view(), *variable, node);
  return 1;
}

std::string VariableContext::createReadbackVariable(Circuit* circuit, std::string_view name) {
  // The split is at the first "#", so "m1#id" gives "m1" and "id", and any later "#" stays in the
  // quantity.
  const std::size_t hash = name.find('#');
  if (hash == std::string_view::npos)
    return {};
  const std::string instanceName(name.substr(0, hash));
  const std::string quantity(name.substr(hash + 1));
  DEVinstance* instance = nullptr;
  IFparamInfo info{};
  bool negate = false;
  if (!CKTlookupInstanceParam(circuit, instanceName.c_str(), quantity.c_str(), &instance, &info, &negate))
    return {};
  add(new ReadbackVariable(YString(name), circuit, instance, info.id, negate));
  return std::string(name);
}
