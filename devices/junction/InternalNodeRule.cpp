// Assigning and checking the internal nodes of the junction models.
#include "devices/junction/InternalNodeRule.h"

#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"

namespace {

// Gives each inner node its number at setup and later compares that number with the rule's
// collapse condition. assignInternalNodes writes through the rule's pointers; the two checks only
// read them and list messages on the circuit. The checks mean something only after assignment,
// because they take equality of inner and outer as the sign of a collapse.
constexpr int kVoltageNode = 1;

} // namespace

int assignInternalNodes(Circuit* circuit, DEVinstance* instance, std::span<const InternalNodeRule> rules) {
  for (const InternalNodeRule& rule : rules) {
    if (*rule.inner != 0)
      continue;
    // The outer node is read at this moment, so a rule built on another rule's inner node must
    // come after it in the span.
    if (rule.collapsed) {
      *rule.inner = *rule.outer;
      continue;
    }
    int made = -1;
    const int result = devif_MakeInternalNode(circuit, instance->name, rule.suffix, "", kVoltageNode, &made, instance);
    if (made <= 0) { // no node, or ground under that name: never a node of its own
      devif_Error(circuit, "Instance '%s': internal node '%s#%s' cannot be made", instance->name, instance->name,
                  rule.suffix);
      // Making the node can report OK and still yield ground; that case must become an error, or
      // setup would go on.
      return result != OK ? result : ER_GENERAL;
    }
    *rule.inner = made;
  }
  return OK;
}

void checkInternalNodes(Circuit* circuit, const DEVinstance* instance, std::span<const InternalNodeRule> rules) {
  for (const InternalNodeRule& rule : rules)
    if (rule.collapsed && *rule.inner != *rule.outer)
      devif_Error(circuit,
                  "Instance '%s': '%s' is not valid for this device.\nThis is possibly caused by a nodeset/initial "
                  "condition\nattached to an internal node",
                  instance->name, rule.condition);
}

bool checkCollapseSinceSetup(Circuit* circuit, const DEVinstance* instance, std::span<const InternalNodeRule> rules) {
  bool unchanged = true;
  // Does not stop at the first mismatch, so one call names every rule that changed.
  for (const InternalNodeRule& rule : rules)
    if (rule.collapsed != (*rule.inner == *rule.outer)) {
      devif_Error(circuit,
                  "Instance '%s': a step of this run changes whether '%s' holds; the internal node it decides is "
                  "made or removed only when the circuit is set up",
                  instance->name, rule.condition);
      unchanged = false;
    }
  return unchanged;
}
