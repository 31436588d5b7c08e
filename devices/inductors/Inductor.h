// The inductor "IND1": a branch-current equation with the flux as integrated
// state (branch form), or a conductance and a current source between its
// terminals (nodal form, for an initial condition), with a parallel loss
// conductance, mutual couplings and three ways of applying an initial
// current. Loads in the three precisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Given-flag bytes, one per settable row in table order.
enum InductorGiven : int {
  indGivenOff,
  indGivenMultiplier,
  indGivenNodal,
  indGivenBranch,
  indGivenIc,
  indGivenIcmode,
  indGivenInductance,
  indGivenLosstc,
  indGivenM,
  indGivenPtaval,
  indGivenCount
};

// The nine matrix entries in binding order.
enum InductorEntry : int { indBrN, indBrP, indBrBr, indNBr, indPBr, indNN, indPN, indNP, indPP, indEntryCount };

// The state indices of the flux contributions of mutual couplings, one list
// per precision layout; emptied at every setup.
struct InductorCouplings {
  void clear() {
    states.clear();
    statesExtended.clear();
    statesQuad.clear();
  }
  std::vector<std::int32_t> states;
  std::vector<std::int32_t> statesExtended;
  std::vector<std::int32_t> statesQuad;
};

struct IND1instance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t branchNode;
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t branchRhs;
  std::uint8_t off;
  double nodal;
  double branch; // nonzero: branch form
  double ic;
  double icmode;
  double inductance;
  double losstc;
  double m;
  double ptaval;
  std::uint8_t given[indGivenCount];
  double nodalConductance;
  double nodalCurrent;
  double kclCoeff;
  double kclCurrent;
  double rowVoltageCoeff;
  double rowCurrentCoeff;
  double rowResidual;
  double rowReactance;
  double integratedVoltage;
  double lossConductance;
  double lossCurrent;
  double currentP[2];
  double currentN[2];
  double icForce;
  Real80* cells[indEntryCount];
  Quad* quadCells[indEntryCount];
  std::uint8_t quadBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t probeIndexP;
  std::int32_t probeIndexN;
  InductorCouplings* couplings; // owned
};

inline constexpr int kIndParamPower = 20001;
// "IP" and "IN": the cached currents, also the probes of the two terminals.
inline constexpr int kIndCurrentP = static_cast<int>(offsetof(IND1instance, currentP));
inline constexpr int kIndCurrentN = static_cast<int>(offsetof(IND1instance, currentN));

inline IND1instance& indInstance(DEVinstance* instance) { return *reinterpret_cast<IND1instance*>(instance); }

// Lossy or nodal inductors stamp between their terminals.
inline bool stampsTerminals(const IND1instance& l) { return (l.losstc > 0 && l.inductance > 0) || l.branch == 0; }

// 1/omega of the AC point, 0 at zero frequency.
double inverseOmega(const Circuit* circuit);

extern SPICEdev IND1_dev;

extern const IFparamInfo kInductorInstanceParms[];
extern const int kInductorInstanceParmCount;
int IND1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

int IND1newInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** instance, int* size);
void IND1freeInstance(Circuit* circuit, DEVinstance* instance);
int IND1setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int IND1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int IND1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int IND1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
int IND1findBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel** modelArray);
void IND1addCoupling(Circuit* circuit, DEVinstance* instance, int stateIndex, int extendedStateIndex,
                     int quadStateIndex);

int IND1instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int IND1instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int IND1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int IND1acLoad(DEVmodel* models, Circuit* circuit);
int IND1probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void IND1probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
