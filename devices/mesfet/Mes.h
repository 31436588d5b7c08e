// The GaAs MESFET (letter Z, model types "NMF" and "PMF"): a drain current
// proportional to (vgs - vto)^2 (1 + lambda vds) / (1 + b (vgs - vto)) with a
// cubic approach to saturation, two gate-junction diodes, series drain and
// source resistances and a charge-conserving gate capacitance model. No
// temperature dependence: the junctions work at the thermal voltage of
// 300.15 K. Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

enum MesModelGiven : int {
  mesGivenNmf,
  mesGivenPmf,
  mesGivenVto,
  mesGivenAlpha,
  mesGivenBeta,
  mesGivenLambda,
  mesGivenB,
  mesGivenRd,
  mesGivenRs,
  mesGivenCgs,
  mesGivenCgd,
  mesGivenPb,
  mesGivenIs,
  mesGivenFc,
  mesGivenKf,
  mesGivenAf,
  mesModelGivenCount
};

struct MES_model {
  DEVmodel gen;
  std::int32_t polarity; // +1 n-channel, -1 p-channel
  double vto;
  double alpha;
  double beta;
  double lambda;
  double b;
  double rd;
  double rs;
  double cgs;
  double cgd;
  double pb;
  double is;
  double fc; // stored and asked only
  double kf;
  double af;
  std::uint8_t given[mesModelGivenCount];
  // Set by the model preprocessing.
  double drainConductance;  // per unit area, 0 without "rd"
  double sourceConductance; // per unit area, 0 without "rs"
  double vcrit;             // of the gate-junction limiting
};

enum MesInstanceGiven : int {
  mesGivenOff,
  mesGivenArea,
  mesGivenValue,
  mesGivenIcVds,
  mesGivenIcVgs,
  mesGivenIc,
  mesGivenM,
  mesInstanceGivenCount
};

// The fifteen matrix entries in binding order; d' and s' are the internal
// drain and source (the terminals themselves without series resistance).
enum MesEntry : int {
  mesDDp,
  mesGDp,
  mesGSp,
  mesSSp,
  mesDpD,
  mesDpG,
  mesDpSp,
  mesSpG,
  mesSpS,
  mesSpDp,
  mesDD,
  mesGG,
  mesSS,
  mesDpDp,
  mesSpSp,
  mesEntryCount
};

struct MES_instance {
  DEVinstance gen;
  std::int32_t drainNode;
  std::int32_t gateNode;
  std::int32_t sourceNode;
  std::int32_t drainPrimeNode;
  std::int32_t sourcePrimeNode;
  std::int32_t drainPrimeRhs;
  std::int32_t gateRhs;
  std::int32_t sourcePrimeRhs;
  std::int32_t sourceRhs;
  std::int32_t drainRhs;
  double area;
  double icVds;
  double icVgs;
  double m;
  std::uint8_t given[mesInstanceGivenCount];
  // The operating point of the last load (device polarity).
  double cg;  // gate current
  double cd;  // drain current
  double cgd; // gate-drain junction current
  double gm;
  double gds;
  double ggs; // with the capacitor's companion conductance in transient
  double ggd;
  double ggsJunction; // of the junctions alone
  double ggdJunction;
  Real80* elements[mesEntryCount];
  Quad* quadElements[mesEntryCount];
  std::uint8_t quadElementsBound;
  std::int32_t off;
  // The AC drain and source currents (real, imaginary) and whether they
  // are up to date.
  double acDrainCurrent[2];
  double acSourceCurrent[2];
  std::uint8_t acCurrentsValid;
};

inline constexpr int kMesParamIc = 20001;
inline constexpr int kMesParamIg = 20002;
inline constexpr int kMesParamId = 20003;
inline constexpr int kMesParamIs = 20004;
inline constexpr int kMesParamPower = 20005;
inline constexpr int kMesParamDrainNode = 20006;
inline constexpr int kMesParamGateNode = 20007;
inline constexpr int kMesParamSourceNode = 20008;
inline constexpr int kMesParamDrainPrimeNode = 20009;
inline constexpr int kMesParamSourcePrimeNode = 20010;
inline constexpr int kMesParamVgs = 20011;
inline constexpr int kMesParamVgd = 20012;
inline constexpr int kMesParamCgdCurrent = 20013;
inline constexpr int kMesParamGm = 20014;
inline constexpr int kMesParamGds = 20015;
inline constexpr int kMesParamGgs = 20016;
inline constexpr int kMesParamGgd = 20017;
inline constexpr int kMesParamQgs = 20018;
inline constexpr int kMesParamQgd = 20019;
inline constexpr int kMesModelNmf = 20113;
inline constexpr int kMesModelPmf = 20114;

// State slots after the instance's base, doubles in every precision.
inline constexpr int kMesStateVgs = 0;
inline constexpr int kMesStateVgd = 1;
inline constexpr int kMesStateQgs = 2; // the capacitance after a small-signal load
inline constexpr int kMesStateQgsCurrent = 3;
inline constexpr int kMesStateQgd = 5; // the capacitance after a small-signal load
inline constexpr int kMesStateQgdCurrent = 6;
inline constexpr int kMesStateCount = 13;

// The junctions' thermal voltage: at 300.15 K whatever the circuit's temperature.
inline constexpr double kMesThermalVoltage = 0.02586418638455146;

inline MES_instance& mesInstance(DEVinstance* instance) { return *reinterpret_cast<MES_instance*>(instance); }
inline const MES_instance& mesInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const MES_instance*>(instance);
}
inline MES_model& mesModel(DEVmodel* model) { return *reinterpret_cast<MES_model*>(model); }
inline const MES_model& mesModel(const DEVmodel* model) { return *reinterpret_cast<const MES_model*>(model); }

extern SPICEdev MES_dev;

int MESsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int MESbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
// The (row, column) nodes of the matrix entries in binding order.
void mesEntryNodes(const MES_instance& z, int (&rows)[mesEntryCount][2]);
int MEStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
int MESinitialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);

int MESinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MESinstLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int MESask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int MESacLoad(DEVmodel* models, Circuit* circuit);
int MESnoise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int MESconvTest(DEVmodel* models, Circuit* circuit, bool reportEvery, Circuit* unused);
