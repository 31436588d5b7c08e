// The capacitor models CAP1 and CAP3: a capacitance between an inner node PP
// and terminal N, reached from P through an optional series resistance, with
// an initial condition forced through a branch equation BR or a resistance.
// CAP1 adds a nonlinear charge from voltage coefficients; CAP3 has the linear
// charge only. Both load in the three precisions and share their records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Given-flag bytes, one per distinct settable row.
enum Cap13Given : int {
  cap13GivenOff,
  cap13GivenBranch,
  cap13GivenCapacitance,
  cap13GivenDtemp,
  cap13GivenEsr,
  cap13GivenIc,
  cap13GivenIcmode,
  cap13GivenM,
  cap13GivenNoinit,
  cap13GivenPtaval,
  cap13GivenTc1,
  cap13GivenTc2,
  cap13GivenTemp,
  cap13GivenVc1,
  cap13GivenVc2,
  cap13GivenTc,
  cap13GivenCount
};

// The twelve matrix entries in binding order (PP is the inner node).
enum Cap13Entry : int {
  cap13BrBr,
  cap13BrN,
  cap13BrInner,
  cap13NN,
  cap13InnerN,
  cap13NInner,
  cap13PosPos,
  cap13InnerPos,
  cap13PosInner,
  cap13InnerInner,
  cap13NBr,
  cap13InnerBr,
  cap13EntryCount
};

// The record of both models; CAP3's voltage coefficients stay 0.
struct CAP1instance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t innerNode;  // PP: P itself without series resistance
  std::int32_t branchNode; // BR: ground without a branch
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t innerRhs;
  std::int32_t branchRhs;
  std::int32_t groundNode; // stays 0: the collapse partner of BR
  std::uint8_t off;
  double branch;
  double capacitance;
  double dtemp;
  double esr;
  double ic;
  double icmode;
  double m;
  double noinit;
  double ptaval;
  double tc1;
  double tc2;
  double temp;
  double vc1;
  double vc2;
  std::uint8_t given[cap13GivenCount];
  double kclCoeff;
  double kclCurrent;
  double icConductance;
  double icCurrent;
  double rowCurrentCoeff;
  double rowVoltageCoeff;
  double rowResidual;
  double linConductance;
  double linCurrent;
  double nlConductance;
  double nlCurrent;
  double esrConductance;
  double esrCurrent;
  double currentP[2];
  double currentN[2];
  double capTemp;
  double esrInverse;
  double icForce;
  Real80* cells[cap13EntryCount];
  Quad* quadCells[cap13EntryCount];
  std::uint8_t quadBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t probeIndexP;
  std::int32_t probeIndexN;
};
using CAP3instance = CAP1instance;

enum Cap13ModelGiven : int {
  cap13ModelGivenScale,
  cap13ModelGivenTAbs,
  cap13ModelGivenTRelGlobal,
  cap13ModelGivenTc1,
  cap13ModelGivenTc2,
  cap13ModelGivenTnom,
  cap13ModelGivenVc1,
  cap13ModelGivenVc2,
  cap13ModelGivenCount
};

struct CAP1model {
  DEVmodel gen;
  double scale;
  double tAbs;
  double tRelGlobal;
  double tc1;
  double tc2;
  double tnom; // degrees Celsius
  double vc1;
  double vc2;
  std::uint8_t given[cap13ModelGivenCount];
  double icResInverse;
};
using CAP3model = CAP1model;

inline constexpr int kCap13ParamPower = 20001;
inline constexpr int kCap13ParamTc = 20003;

// "IP" and "IN": the cached currents, also the probes of the two terminals.
inline constexpr int kCap13CurrentP = static_cast<int>(offsetof(CAP1instance, currentP));
inline constexpr int kCap13CurrentN = static_cast<int>(offsetof(CAP1instance, currentN));

inline CAP1instance& cap13Instance(DEVinstance* instance) { return *reinterpret_cast<CAP1instance*>(instance); }
inline CAP1model& cap13Model(DEVmodel* model) { return *reinterpret_cast<CAP1model*>(model); }

// Where each model keeps its states after the base: x0 and v in double slots,
// then each charge, its derivative and the truncation slot, wide in the
// 80-bit and binary128 precisions.
struct Cap13StateLayout {
  bool nonlinear; // CAP1
  int slots[2];   // double, wide
  int linearCharge[2];
};
inline constexpr Cap13StateLayout kCap1States{true, {8, 14}, {5, 8}};
inline constexpr Cap13StateLayout kCap3States{false, {5, 8}, {2, 2}};
inline constexpr int kCap13StateBranch = 0;
inline constexpr int kCap13StateVoltage = 1;
inline constexpr int kCap13StateNonlinearCharge = 2;

extern SPICEdev CAP1_dev;
extern SPICEdev CAP3_dev;

// The parameter tables of CAP1 (nonlinear) or CAP3 (CAP1's without the
// voltage coefficients).
struct Cap13Tables {
  const IFparamInfo* instance;
  int instanceCount;
  const IFparamInfo* model;
  int modelCount;
};
Cap13Tables cap13Tables(bool nonlinear);
// Fills a descriptor with what CAP1 and CAP3 share.
void fillCap13Descriptor(SPICEdev& device, const char* name, bool nonlinear);

int CAP13param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int CAP13ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

int CAP13setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int CAP13bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int CAP13temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
int CAP13initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);
int CAP1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState);

int CAP1instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int CAP1instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int CAP1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int CAP3instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int CAP3instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int CAP3_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int CAP13acLoad(DEVmodel* models, Circuit* circuit);

int CAP13probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void CAP13probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
void CAP13audit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
