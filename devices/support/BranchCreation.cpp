// Branch-current equations of instances.
#include "devices/support/BranchCreation.h"

#include "kernel/NodeTable.h"

// The branch current is made as an internal node of the instance, through the node table's own
// routine.
int DEVcreateBranch(Circuit* circuit, int* equation, const char* instanceName, const char* suffix,
                    DEVinstance* instance) {
  return devif_MakeInternalNode(circuit, instanceName, suffix, "", 0, equation, instance);
}
