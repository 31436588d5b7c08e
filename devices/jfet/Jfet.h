// The junction field-effect transistor JFET2 (letter J, model types "NJF" and
// "PJF"): a square-law channel with channel-length modulation, temperature
// coefficients of threshold and beta, impact ionisation of the drain-gate
// region, two gate junctions with recombination current and depletion charge,
// and series drain and source resistances. Records, identifiers, operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Model given bytes, one per parameter that owns a value, in table order.
enum JfetModelGiven : int {
  jfetGivenAf,
  jfetGivenAlpha,
  jfetGivenBeta,
  jfetGivenBetatce,
  jfetGivenCgd,
  jfetGivenCgs,
  jfetGivenFc,
  jfetGivenGdsnoi,
  jfetGivenIs,
  jfetGivenIsr,
  jfetGivenKf,
  jfetGivenLambda,
  jfetGivenLevel,
  jfetGivenM,
  jfetGivenN,
  jfetGivenNjf,
  jfetGivenNlev,
  jfetGivenNr,
  jfetGivenPb,
  jfetGivenPjf,
  jfetGivenRd,
  jfetGivenRs,
  jfetGivenTAbs,
  jfetGivenTRelGlobal,
  jfetGivenTnom,
  jfetGivenVersion,
  jfetGivenVk,
  jfetGivenVto,
  jfetGivenVtotc,
  jfetGivenXti,
  jfetModelGivenCount
};

struct JFET2_model {
  DEVmodel gen;
  double af;
  double alpha;
  double beta;
  double betatce; // percent per kelvin
  double cgd;
  double cgs;
  double fc;
  double gdsnoi;
  double is;
  double isr;
  double kf;
  double lambda;
  double level;
  double m;
  double n;
  std::uint8_t njf;
  double nlev;
  double nr;
  double pb;
  std::uint8_t pjf;
  double rd;
  double rs;
  double tAbs;       // degrees Celsius
  double tRelGlobal; // kelvin
  double tnom;       // degrees Celsius
  double version;
  double vk;
  double vto;
  double vtotc; // volt per kelvin
  double xti;
  std::uint8_t given[jfetModelGivenCount];
  // Set by the temperature pass.
  double polarity; // +1 n-channel, -1 p-channel
  double capF2;    // (1 - fc)^(1 + m)
  double capF3;    // 1 - fc (1 + m)
};

enum JfetInstanceGiven : int {
  jfetGivenOff,
  jfetGivenMultiplier,
  jfetGivenArea,
  jfetGivenDtemp,
  jfetGivenIcvds,
  jfetGivenIcvgs,
  jfetGivenMult,
  jfetGivenTemp,
  jfetGivenIc,
  jfetInstanceGivenCount
};

// The fifteen matrix entries in binding order; D' and S' are the internal
// drain and source (the terminals themselves without series resistance).
enum JfetEntry : int {
  jfetDpSp,
  jfetSpDp,
  jfetDDp,
  jfetDpD,
  jfetDD,
  jfetSSp,
  jfetSpS,
  jfetSS,
  jfetSpSp,
  jfetGSp,
  jfetSpG,
  jfetDpDp,
  jfetGDp,
  jfetDpG,
  jfetGG,
  jfetEntryCount
};

struct JFET2_instance {
  DEVinstance gen;
  std::int32_t drainNode;
  std::int32_t gateNode;
  std::int32_t sourceNode;
  std::int32_t sourcePrimeNode;
  std::int32_t drainPrimeNode;
  std::int32_t drainRhs;
  std::int32_t gateRhs;
  std::int32_t sourceRhs;
  std::int32_t sourcePrimeRhs;
  std::int32_t drainPrimeRhs;
  std::uint8_t off;
  double area;
  double dtemp;
  double icvds;
  double icvgs;
  double mult;
  double temp; // degrees Celsius
  std::uint8_t given[jfetInstanceGivenCount];
  // The operating point of the last load; conductances and currents are
  // scaled by loadScale, the device-polarity values and charges are not.
  double ggs, ggd, cg;    // gate current and its derivatives by vgs, vgd
  double gdgs, gdgd, cd;  // drain current and its derivatives
  double gdpr, ird;       // drain resistance: conductance and current
  double gspr, irs;       // source resistance
  double gcgs, cqgs;      // gate-source capacitor term and charge current
  double gcgd, cqgd;      // gate-drain capacitor term and charge current
  double vgsDev, vgdDev, vdsDev;
  double cdrain; // channel current, device polarity
  double qgs, qgd;
  double gmDev;
  // The DC terminal currents of the readbacks "ID", "IG", "IS" (real,
  // imaginary), and apart from them the AC ones.
  double currentD[2];
  double currentG[2];
  double currentS[2];
  double acCurrentD[2];
  double acCurrentG[2];
  double acCurrentS[2];
  // Set by the temperature pass.
  double devTemp;
  double nVt;
  double nrVt;
  double vtoT;
  double betaT;
  double isT;
  double isrT;
  double pbT;
  double fcPbT;
  double capF1T;
  double vcrit;
  double vt;
  double cgsT;
  double cgdT;
  double loadScale; // mult area polarity
  Real80* elements[jfetEntryCount];
  Quad* quadElements[jfetEntryCount];
  std::uint8_t quadElementsBound;
  std::uint8_t acAskValid;
  std::uint8_t dcAskValid;
  std::int32_t probeIndexD;
  std::int32_t probeIndexG;
  std::int32_t probeIndexS;
};

inline constexpr int kJfetParamPower = 20001;
inline constexpr int kJfetParamQgd = 20003;
inline constexpr int kJfetParamQgs = 20004;
inline constexpr int kJfetParamGm = 20005;
inline constexpr int kJfetParamIsrT = 20006;
inline constexpr int kJfetParamCgdT = 20007;
inline constexpr int kJfetParamCgsT = 20008;
inline constexpr int kJfetParamPbT = 20009;
inline constexpr int kJfetParamIsT = 20010;
inline constexpr int kJfetParamBetaT = 20011;
inline constexpr int kJfetParamVtoT = 20012;
inline constexpr int kJfetParamIc = 20013;
inline constexpr int kJfetModelNjf = 20000;
inline constexpr int kJfetModelPjf = 20001;
inline constexpr int kJfetCurrentD = static_cast<int>(offsetof(JFET2_instance, currentD));
inline constexpr int kJfetCurrentG = static_cast<int>(offsetof(JFET2_instance, currentG));
inline constexpr int kJfetCurrentS = static_cast<int>(offsetof(JFET2_instance, currentS));

// State slots after the instance's base: the junction voltages and the
// convergence test's largest currents are doubles in every precision; each
// charge is followed by its current, values of the load's precision.
inline constexpr int kJfetStateVgd = 0;
inline constexpr int kJfetStateVgs = 1;
inline constexpr int kJfetStateLargestGate = 2;
inline constexpr int kJfetStateLargestDrain = 3;
inline constexpr int kJfetStateQgd = 4;
inline constexpr int kJfetStateQgsDouble = 7;
inline constexpr int kJfetStateQgsWide = 10;
inline constexpr int kJfetStateSlotsDouble = 10;
inline constexpr int kJfetStateSlotsWide = 16;

inline JFET2_instance& jfetInstance(DEVinstance* instance) { return *reinterpret_cast<JFET2_instance*>(instance); }
inline const JFET2_instance& jfetInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const JFET2_instance*>(instance);
}
inline JFET2_model& jfetModel(DEVmodel* model) { return *reinterpret_cast<JFET2_model*>(model); }
inline const JFET2_model& jfetModel(const DEVmodel* model) { return *reinterpret_cast<const JFET2_model*>(model); }

extern SPICEdev JFET2_dev;

extern const IFparamInfo kJfetInstanceParms[];
extern const int kJfetInstanceParmCount;
extern const IFparamInfo kJfetModelParms[];
extern const int kJfetModelParmCount;

int JFET2param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int JFET2modParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int JFET2modAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);
int JFET2ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

int JFET2setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int JFET2assignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int JFET2bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
// The (row, column) nodes of the matrix entries in binding order.
void jfetEntryNodes(const JFET2_instance& j, int (&rows)[jfetEntryCount][2]);
// The five leading node words (D, G, S, S', D'), shared with the MESFET,
// whose instances keep five node words in the same place.
int JFET2renumberNodes(Circuit* circuit, DEVinstance* instance, const int* table);
int JFET2temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void JFET2modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
int JFET2initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);
int JFET2internalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names);

int JFET2_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int JFET2_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int JFET2_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int JFET2acLoad(DEVmodel* models, Circuit* circuit);
int JFET2noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int JFET2convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int JFET2probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void JFET2probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
