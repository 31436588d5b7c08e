// The descriptor every MOSFET device fills alike: four terminals D, G, S, B
// whose currents are the record's ID to IB, the three gate-charge states,
// seven noise outputs, the shared truncation, convergence names and node
// renumbering, and the operations a level's Meyer and charge-model devices
// both use. Each device then sets its names, tables, set and ask, matrix
// binding, state block, loads, weight and capabilities.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/device/SPICEdev.h"
#include "loadservices/Truncation.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos/MosStates.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"

// A level's operations that both its devices use, and the names of its noise
// outputs (seven, the total last under an empty name).
struct MosLevelOperations {
  DEVmodParamFn modelParam;
  DEVmodAskFn modelAsk;
  DEVsetupFn setup;
  DEVtemperatureFn temperature;
  DEVacLoadFn acLoad;
  DEVnoiseFn noise;
  DEVconvTestFn convTest;
  DEVinitialConditionsFn initialConditions;
  DEVprobeRegisterFn probeRegister;
  DEVprobeWriteFn probeWrite;
  DEVmodelAuditFn modelAudit;
  const char* const* noiseNames;
};

inline const char* const kMosTerminalNames[] = {"D", "G", "S", "B"};
inline const std::int32_t kMosChargeStates[] = {kMosStateGdCharge, kMosStateGsCharge, kMosStateGbCharge};
inline const std::int32_t kMosChargeStatesWide[] = {6, 12, 18};
inline const std::int32_t kMosChargeKinds[] = {0, 0, 0};
template <class Instance>
inline const IFterminalInfo kMosTerminalInfo[] = {{"D", 0, 1, static_cast<int>(offsetof(Instance, ID)), 1, 0, nullptr},
                                                  {"G", 0, 1, static_cast<int>(offsetof(Instance, IG)), 1, 0, nullptr},
                                                  {"S", 0, 1, static_cast<int>(offsetof(Instance, IS)), 1, 0, nullptr},
                                                  {"B", 0, 1, static_cast<int>(offsetof(Instance, IB)), 1, 0, nullptr}};

// Fills what every MOSFET descriptor shares, with the Meyer devices' state
// block, and the level's operations.
template <class Instance, class Model> void fillMosDescriptor(SPICEdev& d, const MosLevelOperations& level) {
  d.terms = 4;
  d.termNames = kMosTerminalNames;
  d.DEVmodParam = level.modelParam;
  d.DEVmodAsk = level.modelAsk;
  d.DEVsetup = level.setup;
  d.DEVsetup2 = level.setup;
  d.DEVassignStates = MOSassignStates;
  d.DEVtemperature = level.temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVacLoad = level.acLoad;
  d.DEVnoise = level.noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = level.convTest;
  d.DEVinternalNodeNames = mosConvNames;
  d.DEVinitialConditions = level.initialConditions;
  d.DEVrenumberNodes = renumberEightNodes;
  d.DEVprobeRegister = level.probeRegister;
  d.DEVprobeWrite = level.probeWrite;
  d.DEVmodelAudit = level.modelAudit;
  d.instSize = sizeof(Instance);
  d.modelSize = sizeof(Model);
  d.numTermInfo = 4;
  d.termInfo = kMosTerminalInfo<Instance>;
  d.numChargeStates = 3;
  d.chargeStateOffsets = kMosChargeStates;
  d.chargeStateOffsetsExt = kMosChargeStatesWide;
  d.chargeStateOffsetsQuad = kMosChargeStatesWide;
  d.numNoiseSources = 7;
  d.noiseSourceNames = level.noiseNames;
  d.chargeStateKinds = kMosChargeKinds;
}
