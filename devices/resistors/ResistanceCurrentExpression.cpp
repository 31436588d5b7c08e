// Building the resistance expressions of the level-2 resistors.
#include "devices/resistors/ResistanceCurrentExpression.h"

#include <string>

#include "kernel/CKTnode.h"
#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/device/DEVinstance.h"

namespace {

// The parse mode of a resistance expression: node voltages and branch
// currents are its variables.
constexpr std::int32_t kResistanceFlags = 2;

// The parser reports failure through the message, not through a null object, so a half-built
// expression is dropped here and callers need only test for null.
std::unique_ptr<ResistanceExpression> parsed(Circuit* circuit, DEVinstance* instance, int p, int n,
                                             const std::string& text) {
  YString message;
  auto expression = std::make_unique<ResistanceExpression>(p, n, kResistanceFlags, text.c_str(), circuit, &message, 0);
  if (message.isEmpty())
    return expression;
  devif_Error(circuit, "Instance '%s', resistance parameter: %s", instance->name, message);
  return nullptr;
}

} // namespace

std::unique_ptr<ResistanceExpression> makeResistanceCurrent(Circuit* circuit, DEVinstance* instance, int posNode,
                                                            int negNode, const char* text) {
  CKTnode* p = nullptr;
  CKTnode* n = nullptr;
  // The current expression refers to its terminals by name, so both node numbers must first be
  // turned back into nodes.
  if (devif_FindNodeByNumber(circuit, &p, posNode) || devif_FindNodeByNumber(circuit, &n, negNode) || !p || !n) {
    devif_Error(circuit, "Instance '%s': unexpected error, cannot find resistor node names", instance->name);
    return nullptr;
  }
  // For nodes a and b and the text 100+v(c), this builds v(a,b)/(100+v(c)). Without the inner
  // parentheses only the 100 would divide the voltage.
  return parsed(circuit, instance, posNode, negNode,
                std::string("v(") + p->name + "," + n->name + ")/(" + text + ")");
}

std::unique_ptr<ResistanceExpression> makeResistanceValue(Circuit* circuit, DEVinstance* instance, const char* text) {
  // The -1 pair stands for no terminals: this expression is evaluated for its value only.
  return parsed(circuit, instance, -1, -1, text);
}
