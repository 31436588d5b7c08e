// The geometric diode DIODE3 (letter D, model type "D" at level 3): a junction
// of an area part and a sidewall part, each with its saturation current,
// capacitance, junction potential and grading; area and perimeter from drawn
// length and width; recombination, high injection in both directions,
// breakdown and reverse tunnelling; two temperature laws for the currents
// ("tlev") and the junction potentials ("tlevc"), two depletion-capacitance
// equations ("dcap"). Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Model given bytes, one per parameter that owns a value, in table order.
enum Diode3ModelGiven : int {
  d3GivenAf,
  d3GivenBv,
  d3GivenCjo,
  d3GivenCjsw,
  d3GivenCta,
  d3GivenCtp,
  d3GivenDcap,
  d3GivenEg,
  d3GivenFc,
  d3GivenFcs,
  d3GivenGap1,
  d3GivenGap2,
  d3GivenIbv,
  d3GivenIkf,
  d3GivenIkr,
  d3GivenIs,
  d3GivenIsr,
  d3GivenJsw,
  d3GivenJtun,
  d3GivenJtunsw,
  d3GivenKeg,
  d3GivenKf,
  d3GivenMarea,
  d3GivenMj,
  d3GivenMjsw,
  d3GivenMpj,
  d3GivenNf,
  d3GivenNr,
  d3GivenNtun,
  d3GivenPhp,
  d3GivenRs,
  d3GivenShrink,
  d3GivenTcv,
  d3GivenTlev,
  d3GivenTlevc,
  d3GivenTnom,
  d3GivenTpb,
  d3GivenTphp,
  d3GivenTrs,
  d3GivenTt,
  d3GivenVj,
  d3GivenXti,
  d3GivenXtitun,
  d3GivenXw,
  d3ModelGivenCount
};

struct DIODE3_model {
  DEVmodel gen;
  double af;
  double bv; // its magnitude is used; 0: no breakdown
  double cjo;
  double cjsw;
  double cta;
  double ctp;
  double dcap;
  double eg;
  double fc;
  double fcs;
  double gap1;
  double gap2;
  double ibv;
  double ikf;
  double ikr;
  double is;
  double isr;
  double jsw;
  double jtun;
  double jtunsw;
  double keg;
  double kf;
  double marea;
  double mj;
  double mjsw;
  double mpj;
  double nf;
  double nr;
  double ntun;
  double php;
  double rs;
  double shrink;
  double tcv;
  double tlev;
  double tlevc;
  double tnom; // degrees Celsius
  double tpb;
  double tphp;
  double trs;
  double tt;
  double vj;
  double xti;
  double xtitun;
  double xw;
  std::uint8_t given[d3ModelGivenCount];
  // Set by the temperature pass.
  double f2;   // (1 - fc)^(1 + mj)
  double f2sw; // (1 - fcs)^(1 + mjsw)
  double f3;   // 1 - fc (1 + mj)
  double f3sw; // 1 - fcs (1 + mjsw)
};

enum Diode3InstanceGiven : int {
  d3GivenOff,
  d3GivenMultiplier,
  d3GivenArea,
  d3GivenDtemp,
  d3GivenIc,
  d3GivenL,
  d3GivenMult,
  d3GivenPj,
  d3GivenTemp,
  d3GivenW,
  d3InstanceGivenCount
};

// The seven matrix entries in binding order; P' is the internal node.
enum Diode3Entry : int {
  d3PosInner,
  d3InnerPos,
  d3PosPos,
  d3NegNeg,
  d3InnerNeg,
  d3NegInner,
  d3InnerInner,
  d3EntryCount
};

struct DIODE3_instance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t innerNode; // P' : P itself without series resistance
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t innerRhs;
  std::uint8_t off;
  double area;
  double dtemp;
  double ic;
  double l;
  double mult;
  double pj;
  double temp; // degrees Celsius
  double w;
  std::uint8_t given[d3InstanceGivenCount];
  // Results of the last load; the junction equations work per unit of
  // effective area, which "scale" (area times mult) brings to the device.
  double gspr;     // series conductance times scale
  double irs;      // series current (incremental iteration only)
  double gds;      // junction conductance times scale
  double cds;      // junction current times scale
  double cv;       // capacitance (small-signal) or companion conductance (transient)
  double icap;     // capacitor current
  double junction; // junction current per unit area
  double qA;       // area charge per unit area
  double qS;       // sidewall charge per unit area
  // The cached terminal currents "IP" and "IN" (real, imaginary).
  double currentP[2];
  double currentN[2];
  // Set by the temperature pass.
  double aEff;
  double devTemp;
  double vt;
  double pbT;
  double cjT;
  double phpT;
  double cjswT; // per unit of effective area
  double bvT;
  double isrT;
  double rsT;
  double gsT;
  double isT;   // area and sidewall, per unit of effective area
  double jtunT; // the same basis
  double isPos; // isT clamped at 0
  double f1T;
  double f1swT;
  double fcPb;
  double fcsPhp;
  double vte;
  double vtr;
  double vcrit;
  double vInit;
  double vcritBV;
  Real80* elements[d3EntryCount];
  Quad* quadElements[d3EntryCount];
  std::uint8_t quadElementsBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t probeIndexP;
  std::int32_t probeIndexN;
};

inline constexpr int kDiode3ParamPower = 20001;
inline constexpr int kDiode3ParamScale = 20003;
inline constexpr int kDiode3ParamRsT = 20004;
inline constexpr int kDiode3ParamIsT = 20005;
inline constexpr int kDiode3ParamBvT = 20006;
inline constexpr int kDiode3ParamCjswT = 20007;
inline constexpr int kDiode3ParamCjT = 20008;
inline constexpr int kDiode3ParamPhpT = 20009;
inline constexpr int kDiode3ParamPbT = 20010;
inline constexpr int kDiode3ParamCond = 20011;
inline constexpr int kDiode3ParamCap = 20012;
inline constexpr int kDiode3ParamCharge = 20013;
inline constexpr int kDiode3CurrentP = static_cast<int>(offsetof(DIODE3_instance, currentP));
inline constexpr int kDiode3CurrentN = static_cast<int>(offsetof(DIODE3_instance, currentN));

// State slots after the instance's base: the junction voltage and the largest
// current of the convergence test are doubles in every precision; the charge
// and its current are values of the load's precision (two slots when wide).
inline constexpr int kDiode3StateVoltage = 0;
inline constexpr int kDiode3StateLargestCurrent = 1;
inline constexpr int kDiode3StateCharge = 2;

inline DIODE3_instance& diode3Instance(DEVinstance* instance) {
  return *reinterpret_cast<DIODE3_instance*>(instance);
}
inline const DIODE3_instance& diode3Instance(const DEVinstance* instance) {
  return *reinterpret_cast<const DIODE3_instance*>(instance);
}
inline DIODE3_model& diode3Model(DEVmodel* model) { return *reinterpret_cast<DIODE3_model*>(model); }
inline const DIODE3_model& diode3Model(const DEVmodel* model) {
  return *reinterpret_cast<const DIODE3_model*>(model);
}

extern SPICEdev DIODE3_dev;

extern const IFparamInfo kDiode3InstanceParms[];
extern const int kDiode3InstanceParmCount;
extern const IFparamInfo kDiode3ModelParms[];
extern const int kDiode3ModelParmCount;

int DIODE3ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

int DIODE3setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int DIODE3bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int DIODE3temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void DIODE3modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
int DIODE3initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);

int DIODE3_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int DIODE3_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int DIODE3_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int DIODE3acLoad(DEVmodel* models, Circuit* circuit);
int DIODE3noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int DIODE3convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int DIODE3probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void DIODE3probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
