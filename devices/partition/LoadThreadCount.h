// The load thread count of a circuit: asked for with "mpNumThreads", or chosen
// from an estimate of what splitting the instance load would save.
#pragma once

class Circuit;
class MPSetupData;

// Sets the setup data's threadCount, the OpenMP thread count and the sizes of
// the per-thread tables.
void chooseThreadCount(MPSetupData* setup, Circuit* circuit);
// The weight of the most loaded thread when the weighted instances are spread
// greedily over the cores of one physical processor.
double CKTmpEstimateLoadCost(Circuit* circuit);
