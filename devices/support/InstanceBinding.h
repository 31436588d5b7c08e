// The matrix cell an instance stamps, bound for its load core in a binding
// pass, with the instance's name as the owner of the element.
#pragma once

#include "kernel/Precision.h"
#include "kernel/device/DEVinstance.h"
#include "devices/partition/PartitionBinding.h"

inline Real80* bindInstanceCell(Circuit* circuit, DEVinstance* instance, int row, int column, int pass) {
  return devif_MakeElementMP(circuit, row, column, instance->loadPartition, pass, instance->name, 0);
}
