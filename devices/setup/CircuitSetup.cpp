// The per-job circuit setup: solver and precision, matrix, device setup in
// two passes, load table and bindings, batched elements, state and solution
// vectors, forcing diagonals, and the solver's value views.
#include "devices/setup/CircuitSetup.h"

#include <cassert>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/ConvOptionDecoding.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/SolutionVectors.h"
#include "kernel/StateAlloc.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/solver/ElementOwnerRecord.h"
#include "kernel/solver/SolverValueViews.h"
#include "loadservices/NodeVoltageStates.h"
#include "loadservices/ShuntOptions.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/batch/ShuntElements.h"
#include "devices/partition/PartitionBuild.h"
#include "devices/setup/CurrentSourceLinking.h"
#include "sparse/SolverChoice.h"

namespace {

constexpr std::uint32_t kVectorsPending = 4;

// Cells cached in the nodes belong to the previous matrix.
void forgetNodeCells(Circuit* circuit) {
  for (CKTnode* node = circuit->nodeList; node; node = node->next) {
    node->diagElement = nullptr;
    if (node->rare)
      node->rare->diagElementQuad = nullptr;
  }
}

// Pass 1 sets up the types whose setupPass is 1, pass 2 those whose setupPass
// is 0; parked models are set up without a matrix. The first failure ends both.
int setupDevices(Circuit* circuit, int* stateCount) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  for (int wanted : {1, 0}) {
    for (int type = 0; type < circuit->numDeviceTypes; ++type) {
      const SPICEdev* device = database->device(type);
      if (!device || !device->DEVsetup || device->setupPass != wanted)
        continue;
      if (DEVmodel* models = circuit->modelLists[type]) {
        if (int result = device->DEVsetup(circuit->matrix, models, circuit, stateCount))
          return result;
      }
      if (DEVmodel* parked = circuit->parkedModelLists ? circuit->parkedModelLists[type] : nullptr) {
        if (int result = device->DEVsetup(nullptr, parked, circuit, stateCount))
          return result;
      }
    }
  }
  return OK;
}

int postSetupDevices(Circuit* circuit) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = database->device(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device || !device->DEVpostSetup || !models)
      continue;
    if (int result = device->DEVpostSetup(circuit, models, circuit->modelLists, type))
      return result;
  }
  return OK;
}

// One extra state slot per equation for the right-hand-side predictor.
void reservePredictorStates(Circuit* circuit, int* stateCount) {
  const int n = circuit->solver->getSize(circuit->matrix);
  circuit->predictorStateStart = *stateCount;
  *stateCount += n;
  delete[] circuit->predictorStates;
  circuit->predictorStates = nullptr;
  circuit->predictorStates = new std::intptr_t[static_cast<std::size_t>(n)]();
  circuit->predictorStateCount = n;
}

// A conductance of 1 / "rshunt" from every eligible node to ground.
int addShuntResistors(Circuit* circuit) {
  const OptionBlock& options = *circuit->optionBlock;
  if (!(options.rshunt > 0.0))
    return OK;
  ShuntOptions shunts;
  shunts.includeInternalNodes = options.rshunt_internal || options.rshunt_compat;
  shunts.includeSubcircuitNodes = !options.rshunt_nosub;
  shunts.skipConnectedNodes = !options.rshunt_existing && !options.rshunt_compat;
  return CKTaddShuntResistors(circuit, 1.0 / options.rshunt, &shunts);
}

int bindLoadAndBatch(Circuit* circuit, int* stateCount) {
  int result = CKTmpCollectInstances(circuit);
  if (result == OK)
    result = CKTmpAssignStates(circuit, stateCount);
  if (result == OK)
    result = CKTbindMatrix(circuit, 1);
  if (result == OK)
    result = CKTmpBuildWriteTables(circuit);
  if (result == OK) {
    CKTcapBuild(circuit, false);
    result = CKTmpReserveElements(circuit);
  }
  if (result == OK)
    result = CKTbindMatrix(circuit, 2);
  if (result == OK) {
    CKTcapMatrixSetup(circuit, 2);
    CKTassignNodeVoltageStates(circuit, stateCount);
  }
  return result;
}

} // namespace

int setupCircuit(Circuit* circuit) {
  assert(circuit && circuit->optionBlock && circuit->deviceDatabase);
  const OptionBlock& options = *circuit->optionBlock;

  CKTchooseSolver(circuit);
  CKTprecisionFromConv(options.conv, &circuit->precisionMode);
  circuit->matrixFlags = kVectorsPending;
  forgetNodeCells(circuit);
  int result = circuit->solver->createMatrix(&circuit->matrix, 0, circuit);

  // Devices count their states on from the circuit's own count, which the
  // job driver restarts at job start: the per-circuit data objects reserve
  // their entries first (in the job's phase 0), then the setup passes and
  // devif_AllocStates add theirs.
  int& stateCount = circuit->numStates;
  if (result == OK)
    result = setupDevices(circuit, &stateCount);
  if (circuit->matrix) {
    int shuntResult = addShuntResistors(circuit);
    int bindResult = bindLoadAndBatch(circuit, &stateCount);
    // The lookup index of the batch's positions and the spare room of its
    // lists serve the setup only: the run does without them.
    CKTcapSetupData(circuit)->releaseSetupRoom();
    if (result == OK)
      result = shuntResult != OK ? shuntResult : bindResult;
    if (options.rhsPred)
      reservePredictorStates(circuit, &stateCount);
  }

  // The cells the vectors gain start at zero.
  if (result == OK && stateCount != 0)
    CKTsizeStateVectors(circuit, stateCount, stateCount);
  if (result == OK)
    result = postSetupDevices(circuit);
  if (result == OK && (circuit->matrixFlags & kVectorsPending))
    result = CKTsetupSolutionVectors(circuit, CKTpartitionPaddingRows(circuit));
  if (result == OK)
    result = CKTbindNodeDiagonals(circuit);

  if (CKThasErrors(circuit))
    result = ER_GENERAL;
  CKTrefreshSolverValueViews(circuit);
  CKTlinkCurrentSources(circuit);
  return result;
}
