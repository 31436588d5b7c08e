// The audit of a device expression: the places where Newton iteration can
// meet a discontinuity (if, sgn, stp or floor of a varying argument) or a
// division that can become singular. Each referenced parameter's expression
// is audited once.
#include <vector>

#include "kernel/device/DEVinstance.h"
#include "kernel/device/DeviceAuditRecords.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/VariableContext.h"
#include "platform/support/YList.h"

namespace {

// Walks an expression tree depth first and appends entries, labelled with the device's name, to
// the caller's list. Divisions and operators are handled in node, which hands calls and parameter
// references to call and parameter; these come back to node for their operands. The nested flag
// travels down that path: it is set below the argument of sgn, stp or floor and below an if
// condition, where it silences further discontinuity entries but not division entries.
enum AuditCode : int {
  IfDiscontinuity = 1,
  SgnDiscontinuity = 2,
  StpDiscontinuity = 3,
  FloorDiscontinuity = 4,
  DivideByZero = 5,
  DivideByVar = 6,
};

constexpr std::uint8_t SgnId = 46;
constexpr std::uint8_t StpId = 51;
constexpr std::uint8_t FloorId = 53;
constexpr std::uint8_t IfId = 71;

bool isAuditedOperator(std::int32_t kind) {
  return (kind >= 1 && kind <= 14) || kind == Pow || kind == Distribution || (kind >= 54 && kind <= 56) ||
         kind == 60 || kind == 61 || (kind >= 91 && kind <= 93);
}

// Calls whose argument is audited as nested; sgn, stp and floor add their
// own entry first.
bool isTransparentCall(std::uint8_t id) {
  return (id >= 27 && id <= 45) || (id >= 47 && id <= 50) || id == 52 || (id >= 57 && id <= 59) ||
         (id >= 63 && id <= 66) || id == 96;
}

class ExpressionAudit {
public:
  ExpressionAudit(Circuit* circuit, const DEVinstance* instance, YList<AuditEntry>* audit)
      : circuit_(circuit), instanceName_(instance && instance->name ? instance->name : ""), audit_(audit),
        visited_(static_cast<std::size_t>(CKTgetParamCount(circuit)), false) {}

  void node(const INPparseTree& tree, const INPparseNode* node, bool nested);

private:
  void add(int code) { audit_->add(AuditEntry(instanceName_)).code = code; }
  void call(const INPparseTree& tree, const INPparseNode* node, bool nested);
  void parameter(const INPparseNode* node, bool nested);
  bool isConstantArgument(const INPparseNode* node) const;

  Circuit* circuit_;
  // Borrowed from the instance, which must outlive the audit; an empty string when there is no
  // instance or no name.
  const char* instanceName_;
  YList<AuditEntry>* audit_;
  std::vector<bool> visited_; // per parameter of the circuit
};

void ExpressionAudit::node(const INPparseTree& tree, const INPparseNode* node, bool nested) {
  if (!node)
    return;
  guardExpressionStack();
  const std::int32_t kind = node->kind;
  // With control variables a and b, 1/a and 1/(a-b) each add DivideByVar and the divisor is not
  // walked, while 1/(a+1) adds nothing itself and has its divisor walked.
  if (kind == Div) {
    this->node(tree, node->left, nested);
    const INPparseNode* divisor = node->right;
    if (divisor && divisor->isConstant(0)) {
      add(DivideByZero);
    } else if (divisor && (divisor->kind == ControlVariable ||
                           (divisor->kind == Sub && divisor->left->kind == ControlVariable &&
                            divisor->right->kind == ControlVariable))) {
      add(DivideByVar);
    } else {
      this->node(tree, divisor, nested);
    }
  } else if (isAuditedOperator(kind)) {
    this->node(tree, node->left, nested);
    this->node(tree, node->right, nested);
  } else if (kind == Call1 || kind == CallN) {
    call(tree, node, nested);
  } else if (kind == ParamRef) {
    parameter(node, nested);
  } else if (kind == SubExpression && node->index >= 0 && node->index < tree.numSub) {
    this->node(tree, tree.subExpressions[static_cast<std::size_t>(node->index)], nested);
  }
}

void ExpressionAudit::call(const INPparseTree& tree, const INPparseNode* node, bool nested) {
  const std::uint8_t id = node->functionId;
  if (node->kind == Call1 && (id == SgnId || id == StpId || id == FloorId)) {
    // For a varying x, sgn(floor(x)) adds one entry, for sgn, because the argument is then walked
    // as nested.
    if (!nested && !isConstantArgument(node->left))
      add(id == SgnId ? SgnDiscontinuity : id == StpId ? StpDiscontinuity : FloorDiscontinuity);
    this->node(tree, node->left, true);
    return;
  }
  if (node->kind == Call1 && isTransparentCall(id)) {
    this->node(tree, node->left, nested);
    return;
  }
  const std::vector<INPparseNode*> arguments = argumentNodesInOrder(const_cast<INPparseNode*>(node->left));
  if (id == IfId && !arguments.empty()) {
    // For a varying x, if(x, 1, 0, 0) adds an entry; a fourth argument of 0.1, a varying branch or
    // fewer than four arguments adds none.
    if (!nested && arguments.size() >= 4 && arguments[3]->isConstant() && arguments[3]->value <= 0 &&
        !isConstantArgument(arguments[0]) && isConstantArgument(arguments[1]) && isConstantArgument(arguments[2]))
      add(IfDiscontinuity);
    this->node(tree, arguments[0], true);
    for (std::size_t p = 1; p < arguments.size() && p < 4; ++p)
      this->node(tree, arguments[p], nested);
  } else if (id == 69 || id == 70 || id == 73 || id == 74) {
    for (const INPparseNode* argument : arguments)
      this->node(tree, argument, nested);
  }
}

void ExpressionAudit::parameter(const INPparseNode* node, bool nested) {
  const auto index = static_cast<std::size_t>(node->paramIndex);
  if (node->paramIndex < 0 || index >= visited_.size() || visited_[index])
    return;
  // Marked before the descent, so a parameter that refers back to itself ends here instead of
  // recursing without end. The first reference met therefore also decides the nested flag for the
  // parameter's expression.
  visited_[index] = true;
  ParamLookupResult found;
  if (CKTlookupParamByIndex(circuit_, node->paramIndex, &found) && found.tree)
    this->node(*found.tree, found.tree->root, nested);
}

// Only a constant node or a parameter reference can pass: an unfolded 2*3 counts as varying, and
// so does a parameter whose lookup fails. The node must not be null.
bool ExpressionAudit::isConstantArgument(const INPparseNode* node) const {
  if (node->isConstant())
    return true;
  if (node->kind != ParamRef)
    return false;
  ParamLookupResult found;
  if (!CKTlookupParamByIndex(circuit_, node->paramIndex, &found))
    return false;
  return !found.tree || found.tree->level < 4;
}

} // namespace

// Each call starts with no parameter visited, so a parameter shared by two instances is audited
// for both.
void INPparseTree::collectWarnings(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit) {
  ExpressionAudit(circuit, instance, audit).node(*this, root, false);
}
