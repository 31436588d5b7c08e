// The instance-by-instance device load over the load table, followed by the
// batched linear capacitors, and the per-load upkeep of the private cells.
#pragma once

class Circuit;

// Clears the private cells and the padding rows before a load.
void CKTmpPrepareLoad(Circuit* circuit);
// Loads every load-table instance and then the batched capacitors. A
// QuorvaneException thrown by a device is rethrown after the capacitors are
// loaded; otherwise the first failing instance's status (or the capacitors').
int CKTmploadInstances(Circuit* circuit);
// Loads `count` table entries from `first` as `partition`; stops at the first
// non-zero status and returns it.
int loadinsts(Circuit* circuit, int first, int count, int partition);
// Around the AC load: clear the private cells before, add them into their
// shared cells after.
void CKTmpClearComplexPrivate(Circuit* circuit);
void CKTmpSumComplexPrivate(Circuit* circuit);
