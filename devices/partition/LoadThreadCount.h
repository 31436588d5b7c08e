// The load thread count of a circuit: asked for with "mpNumThreads", or chosen
// from an estimate of what splitting the instance load would save.
#pragma once

class Circuit;
class MPSetupData;

// What the choice depends on of the machine.
struct LoadProcessorCounts {
  int coresPerProcessor; // cores of one physical processor
  int processors;        // the OpenMP runtime's processor count
};

// This machine's counts.
LoadProcessorCounts loadProcessorCounts();

// Sets the setup data's threadCount, the OpenMP thread count and the sizes of
// the per-thread tables.
void chooseThreadCount(MPSetupData* setup, Circuit* circuit);
// The thread count chooseThreadCount sets, for the given machine.
int loadThreadCountFor(Circuit* circuit, const LoadProcessorCounts& counts);
// Whether loadThreadCountFor gives 1 whatever the machine's counts.
bool runsOnOneThreadOnAnyMachine(Circuit* circuit);
// The weight of the most loaded thread when the weighted instances are spread
// greedily over the cores of one physical processor.
double CKTmpEstimateLoadCost(Circuit* circuit);
// The same over `bins` threads (0 counts as 1).
double estimateLoadCost(Circuit* circuit, int bins);
