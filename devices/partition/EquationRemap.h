// Renumbers the circuit's equations so that the rows the load partition writes
// form one range after ground (option "mpRemapNodes").
#pragma once

#include <cstdint>

#include "platform/support/YVector.h"

class Circuit;
struct MPUsageEntry;

struct NodeUsage {
  std::int32_t partition = -1; // -1: no partition writes the row
  bool hasRhsEntry = false;
};

// Marks the rows of one usage entry.
void CKTmpClassifyUsage(const MPUsageEntry& entry, YVector<NodeUsage>& usage);
// Renumbers nodes, instances, batched elements and the usage table; does
// nothing when an active device type cannot renumber its instances.
void CKTmpRemapNodes(Circuit* circuit);
