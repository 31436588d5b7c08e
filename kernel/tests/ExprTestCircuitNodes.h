// Circuit nodes for the expression tests whose trees read the voltage of node
// "a": the ground node first, so that "a" is equation 1 as the trees expect.
#pragma once

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"

// Creates nodes "0" and "a"; the equation number of "a", or -1.
inline int createNodeA(Circuit* circuit) {
  CKTnode* ground = nullptr;
  CKTnode* a = nullptr;
  if (CKTfindOrCreateNode(circuit, "0", nullptr, &ground, 0) != 0 ||
      CKTfindOrCreateNode(circuit, "a", nullptr, &a, 0) != 0 || !a)
    return -1;
  return a->number;
}
