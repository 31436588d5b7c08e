// The reverse-recovery diode of the plug-in Parvel (letter D, model type
// "srdio"): a junction whose diffusion charge qE follows the junction voltage
// and a moving charge qM, carried by the internal node QMS (1 V = 1 uC), that
// lags it and gives the recovery current; with series resistance and
// depletion charge. Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Model given bytes, in the order of the model parameter table.
enum ParvelModelGiven : int {
  pvGivenCj0,
  pvGivenEg,
  pvGivenFc,
  pvGivenIs,
  pvGivenMj,
  pvGivenN,
  pvGivenRs,
  pvGivenTau,
  pvGivenTnom,
  pvGivenTt,
  pvGivenVj,
  pvGivenXti,
  pvModelGivenCount
};

struct PARVEL_model {
  DEVmodel gen;
  double cj0;
  double eg;
  double fc;
  double is;
  double mj;
  double n;
  double rs;
  double tau;
  double tnom; // degrees Celsius
  double tt;
  double vj;
  double xti;
  std::uint8_t given[pvModelGivenCount];
  // Set by the temperature pass.
  double fcVj;
  double halfMjOverVj;
  double oneMinusMj;
  double f1;
  double f2;
  double f3;
};

enum ParvelInstanceGiven : int { pvGivenOff, pvGivenMultiplier, pvGivenTemp, pvInstanceGivenCount };

// The twelve matrix entries in binding order; PP is the inner anode.
enum ParvelEntry : int {
  pvPosInner,
  pvInnerPos,
  pvPosPos,
  pvInnerCharge,
  pvInnerNeg,
  pvInnerInner,
  pvNegInner,
  pvChargeInner,
  pvNegNeg,
  pvChargeNeg,
  pvNegCharge,
  pvChargeCharge,
  pvEntryCount
};

struct PARVEL_instance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t innerNode;  // PP: P itself without series resistance
  std::int32_t chargeNode; // QMS
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t innerRhs;
  std::int32_t chargeRhs;
  std::uint8_t off;
  double temp; // degrees Celsius
  std::uint8_t given[pvInstanceGivenCount];
  // Results of the last load, before the multiplier.
  double gRs;  // series conductance
  double iRs;  // series current, P to PP (incremental iteration only)
  double gDq;  // diD/dvq
  double gDd;  // diD/dvd
  double iD;   // junction current, PP to N
  double capJ; // depletion capacitance (times ag0 in transient)
  double iJ;   // depletion charge current
  double capQ; // 1e-6 tau (times ag0 in transient)
  double iQ;   // tau dqM/dt
  double gRd;  // dR/dvd
  double gRq;  // dR/dvq
  double R;    // residual of the QMS equation
  double qM;
  double qE;
  // The cached terminal currents "IP" and "IN" (real, imaginary).
  double currentP[2];
  double currentN[2];
  // Set by the temperature pass.
  double nVt;
  double isT;
  double vcrit;
  Real80* elements[pvEntryCount];
  Quad* quadElements[pvEntryCount];
  std::uint8_t quadElementsBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t probeIndexP;
  std::int32_t probeIndexN;
};

inline constexpr int kParvelParamOff = 20000;
inline constexpr int kParvelParamPower = 20001;
inline constexpr int kParvelParamMultiplier = 20002;
inline constexpr int kParvelParamQm = 20003;
inline constexpr int kParvelParamQe = 20004;
inline constexpr int kParvelParamIsT = 20005;
inline constexpr int kParvelCurrentP = static_cast<int>(offsetof(PARVEL_instance, currentP));
inline constexpr int kParvelCurrentN = static_cast<int>(offsetof(PARVEL_instance, currentN));

// State slots after the instance's base. Slots 0 to 3 are doubles in every
// precision; the two charges and their currents are values of the load's
// precision (two slots each when wide).
inline constexpr int kParvelStateVq = 0;
inline constexpr int kParvelStateVd = 1;
inline constexpr int kParvelStatePeakCurrent = 2;
inline constexpr int kParvelStatePeakResidual = 3;
inline constexpr int kParvelStateMovingCharge = 4;
inline constexpr int kParvelStateDepletionDouble = 7;
inline constexpr int kParvelStateDepletionWide = 10;
inline constexpr int kParvelStateCount = 10;
inline constexpr int kParvelStateCountWide = 16;

// The moving charge per volt on QMS.
inline constexpr double kParvelChargePerVolt = 1e-6;
inline constexpr double kParvelBoltzmannOverCharge = 8.61708691805813e-5;

// The matrix entries in binding order (P' is the inner node, Q the charge node).
inline void pluginEntries(const PARVEL_instance& d, int (&entries)[pvEntryCount][2]) {
  const int p = d.posNode, n = d.negNode, pp = d.innerNode, q = d.chargeNode;
  const int pairs[pvEntryCount][2] = {{p, pp}, {pp, p}, {p, p}, {pp, q}, {pp, n}, {pp, pp},
                                      {n, pp}, {q, pp}, {n, n}, {q, n},  {n, q},  {q, q}};
  for (int k = 0; k < pvEntryCount; ++k) {
    entries[k][0] = pairs[k][0];
    entries[k][1] = pairs[k][1];
  }
}

inline PARVEL_instance& parvelInstance(DEVinstance* instance) { return *reinterpret_cast<PARVEL_instance*>(instance); }
inline const PARVEL_instance& parvelInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const PARVEL_instance*>(instance);
}
inline PARVEL_model& parvelModel(DEVmodel* model) { return *reinterpret_cast<PARVEL_model*>(model); }
inline const PARVEL_model& parvelModel(const DEVmodel* model) { return *reinterpret_cast<const PARVEL_model*>(model); }

extern const IFparamInfo kParvelInstanceParms[];
extern const int kParvelInstanceParmCount;
extern const IFparamInfo kParvelModelParms[];
extern const int kParvelModelParmCount;

int PARVELparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int PARVELmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int PARVELask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int PARVELmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);

int PARVELsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int PARVELassignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int PARVELbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int PARVELtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);

int PARVEL_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int PARVEL_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int PARVEL_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int PARVELacLoad(DEVmodel* models, Circuit* circuit);
int PARVELconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int PARVELinternalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names);
int PARVELrenumberNodes(Circuit* circuit, DEVinstance* instance, const int* map);
int PARVELprobeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void PARVELprobeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
