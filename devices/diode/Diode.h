// The junction diode DIODE1 (letter D, model type "D" at levels 0 and 1): a pn
// junction with recombination, high-injection and two-level breakdown currents,
// depletion and diffusion charge, reached from P through an optional series
// resistance and its internal node. Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

struct InstanceInfo;

// Model given bytes, one per parameter that owns a value, in table order.
enum DiodeModelGiven : int {
  dioGivenIbv,
  dioGivenIbvl,
  dioGivenAf,
  dioGivenBv,
  dioGivenCjo,
  dioGivenEg,
  dioGivenFc,
  dioGivenIkf,
  dioGivenIs,
  dioGivenIsr,
  dioGivenKf,
  dioGivenM,
  dioGivenMaxexparg,
  dioGivenMaxist,
  dioGivenN,
  dioGivenNbv,
  dioGivenNbvl,
  dioGivenNr,
  dioGivenRs,
  dioGivenTAbs,
  dioGivenTRelGlobal,
  dioGivenTbv1,
  dioGivenTbv2,
  dioGivenTikf,
  dioGivenTnom,
  dioGivenTrs1,
  dioGivenTrs2,
  dioGivenTt,
  dioGivenVersion,
  dioGivenVj,
  dioGivenXti,
  dioModelGivenCount
};

struct DIODE1_model {
  DEVmodel gen;
  double ibv;
  double ibvl;
  double af;
  double bv;
  double cjo;
  double eg;
  double fc;
  double ikf;
  double is;
  double isr;
  double kf;
  double m;
  double maxexparg;
  double maxist;
  double n;
  double nbv;
  double nbvl;
  double nr;
  double rs;
  double tAbs;       // degrees Celsius
  double tRelGlobal; // kelvin
  double tbv1;
  double tbv2;
  double tikf;
  double tnom; // degrees Celsius
  double trs1;
  double trs2;
  double tt;
  double version;
  double vj;
  double xti;
  std::uint8_t given[dioModelGivenCount];
  // Set by the temperature pass.
  double ibvPos;  // max(ibv, 0)
  double ibvlPos; // max(ibvl, 0)
  double f2;      // (1 - fc)^(1 + m)
  double f3;      // 1 - (1 + m) fc
};

// Instance given bytes.
enum DiodeInstanceGiven : int {
  dioGivenOff,
  dioGivenMultiplier,
  dioGivenArea,
  dioGivenDtemp,
  dioGivenIc,
  dioGivenMult,
  dioGivenTemp,
  dioInstanceGivenCount
};

// The seven matrix entries in binding order; P' is the internal node.
enum DiodeEntry : int {
  dioPosInner,
  dioInnerPos,
  dioPosPos,
  dioNegNeg,
  dioInnerNeg,
  dioNegInner,
  dioInnerInner,
  dioEntryCount
};

struct DIODE1_instance {
  DEVinstance gen;
  // What every load reads sits in the record's first four cache lines: a DC
  // sweep of many diodes loads each record from memory on every pass, and a
  // line read late in the load (after the junction current) waits the whole
  // memory latency. Results a load only writes come last.
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t innerNode; // P' : P itself without series resistance
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t innerRhs;
  std::uint8_t off;
  std::uint8_t currentsValid;
  std::uint8_t acCurrentsValid;
  std::uint8_t quadElementsBound;
  // Set by the temperature pass: the junction is ideal (no breakdown,
  // high-injection or recombination current) and the scale (mult) is 1.
  std::uint8_t plainJunction;
  // Junction conductance and current of the last load, scaled by mult: the
  // convergence test reads them with the node numbers above, so they share
  // the nodes' cache line and the test reads two lines of the record, not three.
  double gD;
  double iD;
  // Set by the temperature pass; read by the loads in every mode.
  double vtN;
  double vcrit;
  double tIS;
  double tBV;
  double tIKF;
  double gRS;
  double mScale;
  Real80* elements[dioEntryCount];
  // Further results of the last load, scaled by mult (charge excepted); the
  // terminal currents read the charge current with iD.
  double qD;   // junction charge before mult
  double iqD;  // charge current
  double gRSm; // series conductance
  double iRS;  // series current (incremental iteration only)
  double cD;   // capacitance (small-signal refresh) or companion conductance (transient)
  double iJ;   // junction current before mult
  double area;
  double dtemp;
  double ic;
  double mult;
  double temp; // degrees Celsius
  std::uint8_t given[dioInstanceGivenCount];
  // The cached terminal currents "IP" and "IN" (real, imaginary).
  double currentP[2];
  double currentN[2];
  // Set by the temperature pass; read by the loads with charges, breakdown
  // or recombination.
  double devTemp;
  double tVJ;
  double tCJ0;
  double tISR;
  double tF1;
  double fcVJ;
  double vtNBV;
  double vtNBVL;
  double vcritBV;
  double vcritBVL;
  double vtNR;
  Quad* quadElements[dioEntryCount];
  std::int32_t probeIndexP;
  std::int32_t probeIndexN;
};

inline constexpr int kDiodeParamPower = 20001;
inline constexpr int kDiodeParamVdInternal = 20003;
inline constexpr int kDiodeParamG = 20004;
inline constexpr int kDiodeParamC = 20005;
inline constexpr int kDiodeParamQ = 20006;
inline constexpr int kDiodeCurrentP = static_cast<int>(offsetof(DIODE1_instance, currentP));
inline constexpr int kDiodeCurrentN = static_cast<int>(offsetof(DIODE1_instance, currentN));

// State slots after the instance's base: the junction voltage and the largest
// current of the convergence test are doubles in every precision; the charge
// and its current are values of the load's precision (two slots when wide).
inline constexpr int kDiodeStateVoltage = 0;
inline constexpr int kDiodeStateLargestCurrent = 1;
inline constexpr int kDiodeStateCharge = 2;

inline DIODE1_instance& diodeInstance(DEVinstance* instance) { return *reinterpret_cast<DIODE1_instance*>(instance); }
inline const DIODE1_instance& diodeInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const DIODE1_instance*>(instance);
}
inline DIODE1_model& diodeModel(DEVmodel* model) { return *reinterpret_cast<DIODE1_model*>(model); }
inline const DIODE1_model& diodeModel(const DEVmodel* model) { return *reinterpret_cast<const DIODE1_model*>(model); }

extern SPICEdev DIODE1_dev;

extern const IFparamInfo kDiodeInstanceParms[];
extern const int kDiodeInstanceParmCount;
extern const IFparamInfo kDiodeModelParms[];
extern const int kDiodeModelParmCount;

int DIODE1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

int DIODE1setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int DIODE1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int DIODE1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void DIODE1modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
int DIODE1initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);

int DIODE1_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int DIODE1_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int DIODE1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
// Run loads (devices/partition/RunLoads.h) standing for the three above.
int DIODE1_runLoad(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);
int DIODE1_runLoadExt(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);
int DIODE1_runLoadQuad(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);

int DIODE1acLoad(DEVmodel* models, Circuit* circuit);
int DIODE1noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int DIODE1convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int DIODE1internalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names);
int DIODE1probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void DIODE1probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
