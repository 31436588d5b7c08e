// The winding on a saturable magnetic core of the plug-in Tormag (letter L,
// model type "Tormag"): an anhysteretic core (Langevin or rational curve,
// scaled by the saturation magnetisation) with an air gap. The winding
// current is a branch equation; the internal node Hcore carries the field as
// a current per turn (H = n V / le). Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Model given bytes, in the order of the model parameter table.
enum TormagModelGiven : int {
  tmGivenA,
  tmGivenAhmode,
  tmGivenArea,
  tmGivenGap,
  tmGivenGapm,
  tmGivenLgmin,
  tmGivenModue,
  tmGivenMs,
  tmGivenPath,
  tmModelGivenCount
};

struct Tormag_model {
  DEVmodel gen;
  double a;      // shape field of the curve (A/m)
  double ahmode; // 0: rational curve, otherwise Langevin
  double area;   // cm^2
  double gap;    // cm
  double gapm;   // m
  double lgmin;
  double modue;
  double ms; // saturation magnetisation (A/m)
  double path; // cm
  std::uint8_t given[tmModelGivenCount];
};

enum TormagInstanceGiven : int { tmGivenOff, tmGivenMultiplier, tmGivenAe, tmGivenLe, tmGivenN, tmGivenUe,
                                 tmInstanceGivenCount };

// The seven matrix entries in binding order; Ib is the winding current.
enum TormagEntry : int {
  tmBranchCore,
  tmBranchNeg,
  tmBranchPos,
  tmNegBranch,
  tmPosBranch,
  tmCoreBranch,
  tmCoreCore,
  tmEntryCount
};

struct Tormag_instance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t coreNode;   // Hcore
  std::int32_t branchNode; // winding current
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t coreRhs;
  std::int32_t branchRhs;
  std::uint8_t off;
  double ae; // m^2
  double le; // m
  double n;  // turns
  double ue;
  std::uint8_t given[tmInstanceGivenCount];
  // Results of the last load, before the multiplier.
  double capW; // d(lambda)/dV (times ag0 in transient)
  double vW;   // d(lambda)/dt
  double gLi;  // dL/dI
  double gLv;  // dL/dV
  double L;    // residual of the core equation
  double iH;   // the winding current as the field term uses it
  double G;    // M / Ms
  // The cached terminal currents "IP" and "IN" (real, imaginary).
  double currentP[2];
  double currentN[2];
  // Set by the temperature pass.
  double lg;     // effective gap (m)
  double leOverN;
  Real80* elements[tmEntryCount];
  Quad* quadElements[tmEntryCount];
  std::uint8_t quadElementsBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t probeIndexN;
};

inline constexpr int kTormagParamOff = 20000;
inline constexpr int kTormagParamPower = 20001;
inline constexpr int kTormagParamMultiplier = 20002;
inline constexpr int kTormagParamH = 20003;
inline constexpr int kTormagParamB = 20004;
inline constexpr int kTormagCurrentP = static_cast<int>(offsetof(Tormag_instance, currentP));
inline constexpr int kTormagCurrentN = static_cast<int>(offsetof(Tormag_instance, currentN));

// State slots after the instance's base: V, I and the running peak are
// doubles in every precision; the flux linkage and its derivative are values
// of the load's precision (two slots each when wide).
inline constexpr int kTormagStateV = 0;
inline constexpr int kTormagStateI = 1;
inline constexpr int kTormagStatePeak = 2;
inline constexpr int kTormagStateFluxDouble = 3;
inline constexpr int kTormagStateFluxWide = 4;
inline constexpr int kTormagStateCount = 6;
inline constexpr int kTormagStateCountWide = 10;

// The permeability of free space as the model uses it: rounded to six digits.
inline constexpr double kTormagMu = 1.25663e-6;

// The matrix entries in binding order (H is the core node, B the branch).
inline void pluginEntries(const Tormag_instance& d, int (&entries)[tmEntryCount][2]) {
  const int p = d.posNode, n = d.negNode, h = d.coreNode, b = d.branchNode;
  const int pairs[tmEntryCount][2] = {{b, h}, {b, n}, {b, p}, {n, b}, {p, b}, {h, b}, {h, h}};
  for (int k = 0; k < tmEntryCount; ++k) {
    entries[k][0] = pairs[k][0];
    entries[k][1] = pairs[k][1];
  }
}

inline Tormag_instance& tormagInstance(DEVinstance* instance) { return *reinterpret_cast<Tormag_instance*>(instance); }
inline const Tormag_instance& tormagInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const Tormag_instance*>(instance);
}
inline Tormag_model& tormagModel(DEVmodel* model) { return *reinterpret_cast<Tormag_model*>(model); }
inline const Tormag_model& tormagModel(const DEVmodel* model) { return *reinterpret_cast<const Tormag_model*>(model); }

extern const IFparamInfo kTormagInstanceParms[];
extern const int kTormagInstanceParmCount;
extern const IFparamInfo kTormagModelParms[];
extern const int kTormagModelParmCount;

int TormagParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int TormagModParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int TormagAsk(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int TormagModAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);

int TormagSetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int TormagAssignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int TormagBindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int TormagTemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);

int Tormag_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int Tormag_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int Tormag_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int TormagAcLoad(DEVmodel* models, Circuit* circuit);
int TormagConvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int TormagInternalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names);
int TormagRenumberNodes(Circuit* circuit, DEVinstance* instance, const int* map);
int TormagProbeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void TormagProbeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
