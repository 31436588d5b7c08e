// Which nodes receive automatic shunt resistors and capacitors.
#pragma once

#include "platform/support/YHashTable.h"
#include "platform/support/YString.h"

struct ShuntOptions {
  bool includeInternalNodes = true;
  YHashTable<YString, bool> eligibleSubcircuits{101}; // subcircuit path names, without case
  bool includeSubcircuitNodes = true;
  bool skipConnectedNodes = false;
};
