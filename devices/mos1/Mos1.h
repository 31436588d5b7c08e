// The level-1 MOSFET MOS1_DC (letter M, model types "NMOS" and "PMOS" at
// levels 0 and 1): the square-law channel, bulk junction diodes, series
// resistances at all four terminals behind internal nodes, a drain-source
// shunt, Meyer gate capacitances with overlap capacitances, junction
// depletion charges, flicker and thermal noise. Records, identifiers and
// operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"
#include "devices/mos/MosInstanceParams.h"
#include "devices/mos/MosModelRecord.h"
#include "devices/mos/MosStates.h"
#include "devices/mos/MosEntryAddition.h"
#include "devices/support/RhsSlotGroups.h"

struct MosLevelOperations;

struct InstanceInfo;

// The model parameters with a value of their own, in table order:
// X(Model, flag, keyword, field, default, flags, lower limit, upper limit),
// with the record and the prefix of its given flags passed through
// (devices/mos/MosModelRecord.h). 0x80000 marks a parameter without effect on
// the operating point.
#define MOS1_MODEL_REALS_A(X, Model, flag)                                                                          \
  X(Model, flag, "af", af, 1.0, 0x83004, 0, 1e100)                                                                  \
  X(Model, flag, "cbd", cbd, 0.0, 0x83004, 0, 0)                                                                    \
  X(Model, flag, "cbs", cbs, 0.0, 0x83004, 0, 0)                                                                    \
  X(Model, flag, "cgbo", cgbo, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cgdo", cgdo, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cgso", cgso, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cj", cj, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "cjsw", cjsw, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "fc", fc, 0.5, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "gamma", gamma, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "gdsnoi", gdsnoi, 1.0, 0x83004, 0, 0)                                                              \
  X(Model, flag, "is", is, 1e-14, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "js", js, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "jssw", jssw, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "kf", kf, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "kp", kp, 2e-5, 0x3004, 0, 0)                                                                      \
  X(Model, flag, "lambda", lambda, 0.0, 0x3004, 0, 0)                                                               \
  X(Model, flag, "ld", ld, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "lmax", lmax, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "lmin", lmin, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "lmod", lmod, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "meyer_smooth", meyerSmooth, 0.1, 0x83004, 0.001, 1e100)                                           \
  X(Model, flag, "mj", mj, 0.5, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "mjsw", mjsw, 0.5, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "n", n, 1.0, 0x3004, 0, 0)                                                                         \
  X(Model, flag, "nlev", nlev, 2.0, 0x83004, 0, 3.0)
#define MOS1_MODEL_REALS_B(X, Model, flag)                                                                          \
  X(Model, flag, "nocap", nocap, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "nss", nss, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "nsub", nsub, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "pb", pb, 0.8, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "pbsw", pbsw, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "phi", phi, 0.6, 0x3004, 0, 0)
#define MOS1_MODEL_REALS_C(X, Model, flag)                                                                          \
  X(Model, flag, "rb", rb, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rd", rd, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rds", rds, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "rg", rg, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rs", rs, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rsh", rsh, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "t_abs", tAbs, 0.0, 0x3004, 0, 0)                                                                  \
  X(Model, flag, "t_rel_global", tRelGlobal, 0.0, 0x3004, 0, 0)                                                     \
  X(Model, flag, "tnom", tnom, 27.0, 0x3004, 0, 0)                                                                  \
  X(Model, flag, "tox", tox, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "tpg", tpg, 1.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "tt", tt, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "u0", u0, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "version", version, 0.0, 0x3004, 0, 0)                                                             \
  X(Model, flag, "vt0", vt0, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "wd", wd, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "wmax", wmax, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "wmin", wmin, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "wmod", wmod, 0.0, 0x3004, 0, 0)

enum Mos1ModelGiven : int { MOS_MODEL_GIVEN_FLAGS(MOS1, mos1Given_) mos1ModelGivenCount };

struct MOS1_model {
  MOS_MODEL_TABLE_FIELDS(MOS1)
  std::uint8_t given[mos1ModelGivenCount];
  // Set by the temperature pass.
  double typeSign;              // +1 n-channel, -1 p-channel
  double gammaUsed;             // gamma, or derived from nsub and tox
  double shuntConductanceModel; // 1/rds, 0 without rds
  double oxideThickness;        // tox, or 1e-7 when tox is 0
  double vtoEffective;          // vt0, or derived from nsub and tox
  double cox;                   // oxide capacitance per area; 0 without tox
  double workFunctionDiff;      // gate-substrate work-function difference, when derived
};

// What a load leaves for the AC load, noise, readbacks and the convergence
// test: currents and derivatives by the raw internal drain, gate and bulk
// voltages, scaled by type times m; the n-channel operating point. The
// charge-model variant keeps its channel and bulk charges (over the oxide
// capacitance) in qdrain, qsource, qbulk and its gate-branch charges in
// capgb, capgs, capgd, where the Meyer device keeps its capacitances.
#define MOS1_RESULT_FIELDS(X)                                                                                      \
  X(gds) X(gm) X(gmbs) X(chanCurrent) X(gbs) X(bsCurrent) X(bdDerivD) X(bdDerivB) X(bdCurrent) X(capbs)            \
  X(bsChargeCurrent) X(capbd) X(bdChargeDerivD) X(bdChargeCurrent) X(gbChargeDerivG) X(gbChargeDerivB)             \
  X(gbChargeDerivD) X(gbChargeCurrent) X(gsChargeDerivD) X(gsChargeDerivB) X(gsChargeDerivG) X(gsChargeCurrent)    \
  X(gdChargeDerivB) X(gdChargeDerivD) X(gdChargeDerivG) X(gdChargeCurrent) X(drainResConductance)                  \
  X(drainResCurrent) X(sourceResConductance) X(sourceResCurrent) X(gateResConductance) X(gateResCurrent)           \
  X(bulkResConductance) X(bulkResCurrent) X(shuntConductance) X(shuntCurrent) X(vgsN) X(vdsN) X(vgdN)              \
  X(bdCurrentN) X(flowDirection) X(von) X(vdsat) X(cdrain) X(drainCurrentN) X(qdrain) X(qsource) X(qbulk)        \
  X(capgb) X(capgs) X(capgd)

#define MOS1_RESULT_DECLARE(field) T field;
#define MOS1_RESULT_ASSIGN(field) field = static_cast<T>(other.field);
template <class T> struct Mos1Results {
  MOS1_RESULT_FIELDS(MOS1_RESULT_DECLARE)
  // Each field the rounding (or widening) of the other's.
  template <class U> void assign(const Mos1Results<U>& other) { MOS1_RESULT_FIELDS(MOS1_RESULT_ASSIGN) }
};
#undef MOS1_RESULT_DECLARE
#undef MOS1_RESULT_ASSIGN

// The 28 matrix entries in the order the instance keeps them; d, g, s, b are
// the terminals, the primed ones their internal nodes. The first four exist
// only with a gate oxide or an overlap capacitance.
enum Mos1Entry : int {
  m1BpGp,
  m1BpSp,
  m1BpDp,
  m1SpBp,
  m1SpGp,
  m1DpBp,
  m1GpBp,
  m1GpDp,
  m1GpSp,
  m1DpGp,
  m1DDp,
  m1DpD,
  m1DD,
  m1SSp,
  m1SpS,
  m1SS,
  m1GpGp,
  m1GGp,
  m1GpG,
  m1GG,
  m1BpBp,
  m1BBp,
  m1BpB,
  m1BB,
  m1SpSp,
  m1DpSp,
  m1SpDp,
  m1DpDp,
  mos1EntryCount
};

// The load's right-hand-side currents as branches between two terminal rows
// (d, g, s, b, d', s', b', g' numbered 0 to 7), in the order the load forms
// them: branch n adds -current to its first row from slot 2n and +current to
// its second from slot 2n + 1.
enum Mos1RhsBranch : int {
  m1RhsBulkRes,
  m1RhsGateRes,
  m1RhsSourceRes,
  m1RhsDrainRes,
  m1RhsShunt,
  m1RhsBd,
  m1RhsBs,
  m1RhsChannel,
  m1RhsGdCharge,
  m1RhsGsCharge,
  m1RhsGbCharge,
  m1RhsBdCharge,
  m1RhsBsCharge,
  mos1RhsBranchCount
};
inline constexpr int mos1RhsSlotCount = 2 * mos1RhsBranchCount;

// The four series-resistance terminals, in the order of the internal-node
// rules: bulk, gate, source, drain. True when the terminal has no resistance
// and its internal node is the terminal's.
struct Mos1Collapse {
  bool bulk, gate, source, drain;
};

// The fields a transient iteration's load reads or writes come first, in
// about the order the load uses them, so that a load touches a compact run of
// cache lines (with a large circuit the records leave the core's cache between
// passes); what only setup, the initial and other analyses, the charge-model
// and binary128 loads and the readbacks use follows them.
struct MOS1_instance {
  DEVinstance gen;
  std::int32_t drainNode, gateNode, sourceNode, bulkNode;
  std::int32_t drainNodeInt, sourceNodeInt, bulkNodeInt, gateNodeInt;
  std::int32_t rhsRow[8]; // d, g, s, b, d', s', b', g'
  double m;
  Mos1Collapse collapse; // as of the last binding or temperature pass
  std::uint8_t dcCurrentsValid;
  std::uint8_t rhsPlanned; // the right-hand-side groups follow kMos1TiedBulkRhs
  std::uint32_t groupedFor;
  // The entries the load adds, bit k for entry k: those the model has, off
  // the ground row and column (whose cell is a sink nothing reads); the same
  // split into those added and the cells of the +0 entries, and the
  // right-hand-side slots grouped by row, for the series resistances absent
  // and the iteration as in `groupedFor` (mos1GroupingKey).
  MosEntryMasks entryMasks;
  RhsSlotGroups<mos1RhsSlotCount> rhsGroups;
  // Set by the temperature pass.
  double signedM;
  double thermalVoltage;
  double phiAtTemp, vbiAtTemp, pbAtTemp, depCapLimit;
  double vcritDrain, vcritSource;
  double cbd0, cbdsw0, bdCapCoefA, bdCapCoefB, bdCapCoefC;
  double cbs0, cbssw0, bsCapCoefA, bsCapCoefB, bsCapCoefC;
  double bdSatCurrent, bsSatCurrent;
  double gsOverlapCap, gdOverlapCap, gbOverlapCap;
  double betaAtTemp;
  double gateOxideCap;
  double gateConductance, drainConductance, sourceConductance, bulkConductance;
  Mos1Results<double> r;
  Real80* elements[mos1EntryCount];
  // Read outside the transient iteration's load.
  double effWidth, effLength; // set by the temperature pass
  double vtoAtTemp;           // set by the temperature pass
  double nrb, nrd, nrg, nrs;
  std::int32_t off;
  std::uint32_t stampedEntries;
  std::uint8_t rhsAlias[8]; // the first of the rows of rhsRow on the same node
  std::uint8_t given[mosInstanceGivenCount];
  std::uint8_t quadCellsBound;
  std::uint8_t acCurrentsValid;
  double ad, as, dtemp, icvbs, icvds, icvgs, l, pd, ps, temp, w;
  double temperature;
  double ID[2], IG[2], IS[2], IB[2]; // terminal currents {real, imaginary}
  Quad* quadCells[mos1EntryCount];
  std::int32_t probeIndexD, probeIndexG, probeIndexS, probeIndexB;
};

// Device identifiers of the instance table.
inline constexpr int kMos1Power = kMosPower;
inline constexpr int kMos1Vdsat = 20003;
inline constexpr int kMos1Cdrain = 20004;
inline constexpr int kMos1Cbssw0 = 20005; // then cbs0, cbdsw0, cbd0, capbd, capbs, capgb, capgd, capgs
inline constexpr int kMos1Gbs = 20014;    // then gbd, gds, gm, gmbs
inline constexpr int kMos1Rgate = 20019;  // then rdrain, rsource
inline constexpr int kMos1VdsInternal = 20022; // then vgs, vbs, vbd internal, von, vcrit_source, vcrit_drain
inline constexpr int kMos1Ic = 20029;
inline constexpr int kMos1CurrentD = static_cast<int>(offsetof(MOS1_instance, ID));
inline constexpr int kMos1CurrentG = static_cast<int>(offsetof(MOS1_instance, IG));
inline constexpr int kMos1CurrentS = static_cast<int>(offsetof(MOS1_instance, IS));
inline constexpr int kMos1CurrentB = static_cast<int>(offsetof(MOS1_instance, IB));
// The charge-model variant: its "ic", its charges, and the other asked rows
// two above the level-1 ones.
inline constexpr int kMos1ChargeModelIc = 20031;
inline constexpr int kMos1ChargeModelQbulk = 20003; // then qsource, qdrain
inline constexpr int kMos1ChargeModelShift = 2;

inline MOS1_instance& mos1Instance(DEVinstance* instance) { return *reinterpret_cast<MOS1_instance*>(instance); }
inline const MOS1_instance& mos1Instance(const DEVinstance* instance) {
  return *reinterpret_cast<const MOS1_instance*>(instance);
}
inline MOS1_model& mos1Model(DEVmodel* model) { return *reinterpret_cast<MOS1_model*>(model); }
inline const MOS1_model& mos1Model(const DEVmodel* model) { return *reinterpret_cast<const MOS1_model*>(model); }

extern SPICEdev MOS1_DC_dev;
// The operations both level-1 devices use (devices/mos/MosDescriptor.h).
extern const MosLevelOperations kMos1Operations;

extern const IFparamInfo kMos1InstanceParms[];
extern const int kMos1InstanceParmCount;
extern const IFparamInfo kMos1ModelParms[];
extern const int kMos1ModelParmCount;

extern SPICEdev MOS1_DC_YC_dev;
extern const IFparamInfo kMos1ChargeModelInstanceParms[];
extern const int kMos1ChargeModelInstanceParmCount;
extern const IFparamInfo kMos1ChargeModelModelParms[];
extern const int kMos1ChargeModelModelParmCount;

// The DC terminal currents of the last load into D, G, S, B, before the
// instance multiplier.
void mos1DcTerminalCurrents(const MOS1_instance& d, double (&currents)[4]);

void MOS1applyModelDefaults(Circuit* circuit, DEVmodel* model);
void MOS1applyInstanceDefaults(Circuit* circuit, DEVinstance* instance);

int MOS1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

int MOS1setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int MOS1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int MOS1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void MOS1modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
int MOS1initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);

int MOS1_DC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS1_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS1_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

// Run loads (devices/partition/RunLoads.h) standing for the three above.
int MOS1_DC_runLoad(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);
int MOS1_DC_runLoadExt(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);
int MOS1_DC_runLoadQuad(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);

int MOS1_DC_YC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS1_DC_YC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS1_DC_YC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int MOS1acLoad(DEVmodel* models, Circuit* circuit);
int MOS1noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int MOS1convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int MOS1probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void MOS1probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
