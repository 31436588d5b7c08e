// The two-pass matrix binding services that devices call from DEVbindMatrix
// (and plug-ins through the host service table): pass 1 registers the cells
// and rows a partition writes, pass 2 hands out the cells and rows to write.
#pragma once

#include "kernel/Precision.h"

class Circuit;

// Makes sure the circuit's MPSetupData exists; returns 1.
int devif_PrepareMP(Circuit* circuit);
// Pass 1: registers (row, column) for the partition and returns null (ground
// pairs return their plain cell at once). Pass 2: the 80-bit cell the
// partition writes. Partition -1 means no partition.
Real80* devif_MakeElementMP(Circuit* circuit, int row, int column, int partition, int phase, const char* deviceName,
                            int flag);
// The right-hand-side row the partition writes (the row itself unless another
// partition shares it).
int devif_GetRhsIndexMP(Circuit* circuit, int partition, int row, int phase);
// The binary128 cell the partition writes; null when the solver keeps no
// binary128 values.
Quad* devif_FindElementMP(Circuit* circuit, int row, int column, int partition);
// Adds `count` to the extra matrix elements reserved at setup; returns 0.
int devif_ReserveElements(Circuit* circuit, int count);
