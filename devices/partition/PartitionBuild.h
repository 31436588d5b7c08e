// The setup steps of the partitioned load, in the order the circuit setup
// runs them: collect the load table, assign states, bind pass 1, build the
// shared-write tables, (batched elements), reserve elements, bind pass 2.
#pragma once

#include "devices/partition/MPSetupData.h"

class Circuit;

// Builds the load table in load order and puts every instance in partition 0.
int CKTmpCollectInstances(Circuit* circuit);
// Lets every load-table instance reserve its states, starting each partition
// on a fresh cache line; *stateCount is the next free state index.
int CKTmpAssignStates(Circuit* circuit, int* stateCount);
// Calls DEVbindMatrix(pass) for every instance that is not excluded from the load.
int CKTbindMatrix(Circuit* circuit, int pass);
// Sizes and fills the shared-write tables and the padding rows (after the
// equation remap when option "mpRemapNodes" is on).
int CKTmpBuildWriteTables(Circuit* circuit);
// Reserves the distinct registered and batched matrix elements in the solver.
int CKTmpReserveElements(Circuit* circuit);
// Appends {instance name, partition} for every load-table instance; returns 0.
int CKTmpListPartitionInstances(Circuit* circuit, YVector<PartitionInstanceRecord>& out);
