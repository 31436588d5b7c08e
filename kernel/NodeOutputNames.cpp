// The node part of an analysis's output descriptions: one signal per node but
// ground, and with "outputConvInfo" also its error and tolerance vectors.
#include "kernel/Circuit.h"
#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SigInfo.h"
#include "kernel/SimErrorCode.h"

int CKTnumOutputVectors(Circuit* circuit) {
  const int n = circuit->nodeCount - 1;
  return circuit->optionBlock->outputConvInfo ? 3 * n : n;
}

int CKTnameOutputVectors(Circuit* circuit, SigInfo* signals) {
  const int n = circuit->nodeCount - 1;
  const bool convInfo = circuit->optionBlock->outputConvInfo != 0;
  for (CKTnode* node = circuit->nodeList ? circuit->nodeList->next : nullptr; node; node = node->next) {
    SigInfo info;
    info.name = YString(node->name);
    info.internal = node->kind == NodeInternal;
    info.hidden = node->visibility == NodeHidden;
    info.valueType = node->kind == NodeBranch ? SigCurrent : SigVoltage;
    const int at = node->number - 1;
    if (convInfo) {
      signals[at + n] = info;
      signals[at + n].name += "#error";
      signals[at + 2 * n] = info;
      signals[at + 2 * n].name += "#tol";
    }
    signals[at] = std::move(info);
  }
  return OK;
}
