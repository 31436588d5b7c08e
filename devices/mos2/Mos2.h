// The level-2 MOSFET MOS2_DC (letter M, model types "NMOS" and "PMOS" at
// level 2) and its charge-model variant MOS2_DC_YC (level 32): the
// Grove-Frohman channel with body effect, short- and narrow-channel
// corrections, mobility reduction, velocity saturation (the saturation
// voltage a quartic root), channel-length modulation and subthreshold
// conduction; bulk junction diodes, series resistances behind internal nodes,
// a drain-source shunt, smoothed Meyer gate capacitances or the charge
// model's gate charges, junction charges, flicker and thermal noise. Records,
// identifiers and operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"
#include "devices/mos/MosInstanceParams.h"
#include "devices/mos/MosModelRecord.h"
#include "devices/mos/MosStates.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/mos2/QuarticRoot.h"

struct MosLevelOperations;

// The model parameters with a value of their own, in table order:
// X(Model, flag, keyword, field, default, flags, lower limit, upper limit),
// with the record and the prefix of its given flags passed through
// (devices/mos/MosModelRecord.h). 0x80000 marks a parameter without effect on
// the operating point.
#define MOS2_MODEL_REALS_A(X, Model, flag)                                                                          \
  X(Model, flag, "af", af, 1.0, 0x83004, 0, 1e100)                                                                  \
  X(Model, flag, "cbd", cbd, 0.0, 0x83004, 0, 0)                                                                    \
  X(Model, flag, "cbs", cbs, 0.0, 0x83004, 0, 0)                                                                    \
  X(Model, flag, "cgbo", cgbo, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cgdo", cgdo, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cgso", cgso, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cj", cj, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "cjsw", cjsw, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "delta", delta, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "fc", fc, 0.5, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "gamma", gamma, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "gdsnoi", gdsnoi, 1.0, 0x83004, 0, 0)                                                              \
  X(Model, flag, "is", is, 1e-14, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "js", js, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "jssw", jssw, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "kf", kf, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "kp", kp, 2.07189e-5, 0x3004, 0, 0)                                                                \
  X(Model, flag, "lambda", lambda, 0.0, 0x3004, 0, 0)                                                               \
  X(Model, flag, "ld", ld, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "lmod", lmod, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "meyer_smooth", meyerSmooth, 0.1, 0x83004, 0.001, 1e100)                                           \
  X(Model, flag, "mj", mj, 0.5, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "mjsw", mjsw, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "n", n, 1.0, 0x3004, 0, 0)                                                                         \
  X(Model, flag, "neff", neff, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "nfs", nfs, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "nlev", nlev, 2.0, 0x83004, 0, 3.0)
#define MOS2_MODEL_REALS_B(X, Model, flag)                                                                          \
  X(Model, flag, "nocap", nocap, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "nss", nss, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "nsub", nsub, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "pb", pb, 0.8, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "pbsw", pbsw, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "phi", phi, 0.6, 0x3004, 0, 0)
#define MOS2_MODEL_REALS_C(X, Model, flag)                                                                          \
  X(Model, flag, "rb", rb, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rd", rd, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rds", rds, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "rg", rg, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rs", rs, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rsh", rsh, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "t_abs", tAbs, 0.0, 0x3004, 0, 0)                                                                  \
  X(Model, flag, "t_rel_global", tRelGlobal, 0.0, 0x3004, 0, 0)                                                     \
  X(Model, flag, "tnom", tnom, 27.0, 0x3004, 0, 0)                                                                  \
  X(Model, flag, "tox", tox, 1e-7, 0x3004, 0, 0)                                                                    \
  X(Model, flag, "tpg", tpg, 1.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "tt", tt, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "u0", u0, 600.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "ucrit", ucrit, 10000.0, 0x3004, 0, 0)                                                             \
  X(Model, flag, "uexp", uexp, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "version", version, 0.0, 0x3004, 0, 0)                                                             \
  X(Model, flag, "vmax", vmax, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "vt0", vt0, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "wd", wd, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "wmod", wmod, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "xj", xj, 0.0, 0x3004, 0, 0)

enum Mos2ModelGiven : int { MOS_MODEL_GIVEN_FLAGS(MOS2, mos2Given_) mos2ModelGivenCount };

struct MOS2_model {
  MOS_MODEL_TABLE_FIELDS(MOS2)
  std::uint8_t given[mos2ModelGivenCount];
  // Set by the temperature pass.
  double typeSign;               // +1 n-channel, -1 p-channel
  double oxideCapFactor;         // oxide capacitance per area
  double gammaUsed;              // gamma, or derived from nsub
  double xd;                     // depletion-width factor; 0 without a usable nsub
  double nsubEff;                // nsub when above the intrinsic density, else 0
  double drainSourceConductance; // 1/rds (0 without), plus the MOS gmin under newGmin
  // The charge model's flat band: the work-function difference derived from
  // the doping (kept otherwise), and vt0 or its doping-derived value.
  double workFunctionDiff, effVt0;
};

// What a load leaves for the AC load, noise, readbacks and the convergence
// test: currents and derivatives by the raw internal gate, drain and bulk
// voltages, scaled by type times m (the series resistances by m); the
// n-channel operating point, unscaled. chanShuntCurrent and gds include the
// drain-source shunt.
#define MOS2_RESULT_FIELDS(X)                                                                                      \
  X(gm) X(gmbs) X(gds) X(chanShuntCurrent) X(gbs) X(bsCurrent) X(bdDerivD) X(bdDerivB) X(bdCurrent) X(capbs)       \
  X(bsChargeCurrent) X(bdChargeDerivD) X(capbd) X(bdChargeCurrent) X(gbChargeDerivG) X(gbChargeDerivB)             \
  X(gbChargeDerivD) X(gbChargeCurrent) X(gsChargeDerivD) X(gsChargeDerivB) X(gsChargeDerivG) X(gsChargeCurrent)    \
  X(gdChargeDerivG) X(gdChargeDerivB) X(gdChargeDerivD) X(gdChargeCurrent) X(drainResConductance)                  \
  X(drainResCurrent) X(sourceResConductance) X(sourceResCurrent) X(gateResConductance) X(gateResCurrent)           \
  X(bulkResConductance) X(bulkResCurrent) X(vgsN) X(vdsN) X(vgdN) X(bsCurrentN) X(bdCurrentN) X(flowDirection)    \
  X(von) X(vdsat) X(beta) X(drainCurrentN) X(capgs) X(capgd)

#define MOS2_RESULT_DECLARE(field) T field;
#define MOS2_RESULT_ASSIGN(field) field = static_cast<T>(other.field);
template <class T> struct Mos2Results {
  MOS2_RESULT_FIELDS(MOS2_RESULT_DECLARE)
  // Each field the rounding (or widening) of the other's.
  template <class U> void assign(const Mos2Results<U>& other) { MOS2_RESULT_FIELDS(MOS2_RESULT_ASSIGN) }
};
#undef MOS2_RESULT_DECLARE
#undef MOS2_RESULT_ASSIGN

// The 28 matrix entries in the order the instance binds them; d, g, s, b are
// the terminals, the primed ones their internal nodes.
enum Mos2Entry : int {
  m2BpGp,
  m2BpSp,
  m2BpDp,
  m2SpDp,
  m2SpBp,
  m2SpGp,
  m2DpGp,
  m2DpBp,
  m2GpBp,
  m2DpSp,
  m2GpSp,
  m2GpDp,
  m2DpDp,
  m2DDp,
  m2DpD,
  m2DD,
  m2SpSp,
  m2SSp,
  m2SpS,
  m2SS,
  m2GpGp,
  m2GGp,
  m2GpG,
  m2GG,
  m2BpBp,
  m2BBp,
  m2BpB,
  m2BB,
  mos2EntryCount
};

struct MOS2_instance {
  DEVinstance gen;
  std::int32_t drainNode, gateNode, sourceNode, bulkNode;
  std::int32_t drainNodeInt, sourceNodeInt, bulkNodeInt, gateNodeInt;
  std::int32_t rhsRow[8]; // d, g, s, b, d', s', b', g'
  std::int32_t off;
  double ad, as, dtemp, icvbs, icvds, icvgs, l, m, nrb, nrd, nrg, nrs, pd, ps, temp, w;
  std::uint8_t given[mosInstanceGivenCount];
  Mos2Results<double> r;
  // The charge model's channel and bulk charges over the oxide capacitance,
  // kept from the last load that evaluated charges.
  double qdrain, qsource, qbulk;
  double ID[2], IG[2], IS[2], IB[2]; // terminal currents {real, imaginary}
  // Set by the temperature pass.
  double signedM;
  double temperature;
  double effWidth, effLength;
  double drainConductance, sourceConductance, gateConductance, bulkConductance;
  double thermalVoltage, emissionVoltage;
  double u0AtTemp, pbAtTemp, phiAtTemp, vbiAtTemp, vtoAtTemp, depCapLimit;
  double vcritSource, vcritDrain;
  double bdZeroBiasCap, bdZeroBiasSidewallCap, bdCapCoefA, bdCapCoefB, bdCapCoefC;
  double bsZeroBiasCap, bsZeroBiasSidewallCap, bsCapCoefA, bsCapCoefB, bsCapCoefC;
  double bdSatCurrent, bsSatCurrent;
  double gsOverlapCap, gdOverlapCap, gbOverlapCap;
  double betaAtTemp;
  double gateOxideCap;
  double narrowFactor, narrowFactorPlusOne;
  Real80* elements[mos2EntryCount];
  Quad* quadCells[mos2EntryCount];
  std::uint8_t quadCellsBound;
  std::uint8_t acCurrentsValid, dcCurrentsValid;
  std::int32_t probeIndexD, probeIndexG, probeIndexS, probeIndexB;
  QuarticCache<double> quartic;
  QuarticCache<Quad> quarticQuad;
  QuarticCache<Real80> quarticExt;
};

// Device identifiers of the instance table.
inline constexpr int kMos2Power = kMosPower;
inline constexpr int kMos2Capgs = 20003; // then capgd, vdsat, cbs0, cbd0, von, gm, vcrit_source, vcrit_drain
inline constexpr int kMos2Ic = 20012;
inline constexpr int kMos2CurrentD = static_cast<int>(offsetof(MOS2_instance, ID));
inline constexpr int kMos2CurrentG = static_cast<int>(offsetof(MOS2_instance, IG));
inline constexpr int kMos2CurrentS = static_cast<int>(offsetof(MOS2_instance, IS));
inline constexpr int kMos2CurrentB = static_cast<int>(offsetof(MOS2_instance, IB));
// The charge-model variant: its three charges at 20003 to 20005, the other
// asked rows three above, and "ic".
inline constexpr int kMos2ChargeModelShift = 3;
inline constexpr int kMos2ChargeModelIc = 20015;

inline MOS2_instance& mos2Instance(DEVinstance* instance) { return *reinterpret_cast<MOS2_instance*>(instance); }
inline const MOS2_instance& mos2Instance(const DEVinstance* instance) {
  return *reinterpret_cast<const MOS2_instance*>(instance);
}
inline MOS2_model& mos2Model(DEVmodel* model) { return *reinterpret_cast<MOS2_model*>(model); }
inline const MOS2_model& mos2Model(const DEVmodel* model) { return *reinterpret_cast<const MOS2_model*>(model); }

extern SPICEdev MOS2_DC_dev;
// The operations both level-2 devices use (devices/mos/MosDescriptor.h).
extern const MosLevelOperations kMos2Operations;

extern const IFparamInfo kMos2InstanceParms[];
extern const int kMos2InstanceParmCount;
extern const IFparamInfo kMos2ModelParms[];
extern const int kMos2ModelParmCount;

extern SPICEdev MOS2_DC_YC_dev;
extern const IFparamInfo kMos2ChargeModelInstanceParms[];
extern const int kMos2ChargeModelInstanceParmCount;
extern const IFparamInfo kMos2ChargeModelModelParms[];
extern const int kMos2ChargeModelModelParmCount;

// The four series-resistance terminals, in the order of the internal-node
// rules: bulk, gate, source, drain. True when the terminal has no resistance
// and its internal node is the terminal's.
struct Mos2Collapse {
  bool bulk, gate, source, drain;
};
Mos2Collapse mos2Collapse(const Circuit* circuit, const MOS2_model& model, const MOS2_instance& d);
// The internal nodes behind the four terminals, in the order setup makes them.
std::array<InternalNodeRule, 4> mos2InternalNodeRules(MOS2_instance& d, const Mos2Collapse& c);

// The DC terminal currents of the last load into D, G, S, B, before the
// instance multiplier.
void mos2DcTerminalCurrents(const MOS2_instance& d, double (&currents)[4]);

void MOS2applyModelDefaults(Circuit* circuit, DEVmodel* model);
void MOS2applyInstanceDefaults(Circuit* circuit, DEVinstance* instance);

// The instance ask of both devices, whose asked rows differ in identifier.
int mos2AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, bool chargeModel);
int MOS2ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

int MOS2setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int MOS2bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int mos2ChargeModelBindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int MOS2temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void MOS2modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
int MOS2initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);

int MOS2_DC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS2_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS2_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS2_DC_YC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS2_DC_YC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS2_DC_YC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int MOS2acLoad(DEVmodel* models, Circuit* circuit);
int MOS2noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int MOS2convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int MOS2probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void MOS2probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
