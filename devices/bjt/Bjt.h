// The bipolar transistor BJT1 (letter Q, model types "NPN", "PNP" and the
// lateral "LPNP"): the Gummel-Poon set with quasi-saturation of the epitaxial
// collector, a vertical or lateral substrate junction and excess phase.
// Records, identifiers and operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"
#include "devices/bjt/BjtModelParams.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/support/RhsSlotGroups.h"

struct InstanceInfo;

// Model given bytes, one per parameter in table order.
enum BjtModelGiven : int {
#define BJT_GIVEN_REAL(field, keyword, value, flags) bjtGiven_##field,
#define BJT_GIVEN_FLAG(field, keyword, id) bjtGiven_##field,
  BJT_MODEL_PARAMS(BJT_GIVEN_REAL, BJT_GIVEN_FLAG)
#undef BJT_GIVEN_REAL
#undef BJT_GIVEN_FLAG
      bjtModelGivenCount
};
static_assert(bjtModelGivenCount == 131);

struct BJT1_model {
  DEVmodel gen;
#define BJT_FIELD_REAL(field, keyword, value, flags) double field;
#define BJT_FIELD_FLAG(field, keyword, id) alignas(8) std::uint8_t field;
  BJT_MODEL_PARAMS(BJT_FIELD_REAL, BJT_FIELD_FLAG)
#undef BJT_FIELD_REAL
#undef BJT_FIELD_FLAG
  std::uint8_t given[bjtModelGivenCount];
  // Set by the temperature pass.
  double type;      // +1 npn, -1 pnp
  double vtfFactor; // 1/(1.44 vtf), 0 without vtf
};

inline constexpr int kBjtModelLpnp = 20000;
inline constexpr int kBjtModelNpn = 20001;
inline constexpr int kBjtModelPnp = 20002;

enum BjtInstanceGiven : int {
  bjtGivenOff,
  bjtGivenMultiplier,
  bjtGivenArea,
  bjtGivenDtemp,
  bjtGivenIcvbe,
  bjtGivenIcvce,
  bjtGivenM,
  bjtGivenTemp,
  bjtGivenIc,
  bjtInstanceGivenCount
};

// The 31 matrix entries in binding order; the later ones exist only under
// model conditions (bjtEntryBound).
enum BjtEntry : int {
  bjtCpEp,
  bjtCCw,
  bjtCwC,
  bjtCC,
  bjtEEp,
  bjtEpE,
  bjtEE,
  bjtCwCw,
  bjtEpCp,
  bjtEpEp,
  bjtBpEp,
  bjtEpBp,
  bjtCpBp,
  bjtCpCp,
  bjtBpBp,
  bjtBpCp,
  bjtBEp,
  bjtBBp,
  bjtBpB,
  bjtBpCw,
  bjtCpCw,
  bjtCwCp,
  bjtCwBp,
  bjtBCp,
  bjtCpB,
  bjtBB,
  bjtCpS,
  bjtSBp,
  bjtSCp,
  bjtSS,
  bjtBpS,
  bjtEntryCount
};

// The terminal and internal nodes' right-hand-side rows.
enum BjtRhsRow : int {
  bjtRowC,
  bjtRowB,
  bjtRowE,
  bjtRowS,
  bjtRowCp,
  bjtRowEp,
  bjtRowBp,
  bjtRowCw,
  bjtRowCount
};

// The branches whose currents a load adds to the right-hand side, in the
// order it forms them; branch n subtracts its current from its first row in
// slot 2n and adds it to its second in slot 2n + 1.
enum BjtRhsBranch : int {
  bjtRhsEpi,
  bjtRhsBaseRes,
  bjtRhsEmitterRes,
  bjtRhsCollectorRes,
  bjtRhsSubL,
  bjtRhsSubV,
  bjtRhsBase,
  bjtRhsCollector,
  bjtRhsChargeSubL,
  bjtRhsChargeSubV,
  bjtRhsChargeBX,
  bjtRhsChargeBC,
  bjtRhsChargeBE,
  bjtRhsChargeEpiN,
  bjtRhsChargeEpiC,
  bjtRhsBranchCount
};
inline constexpr int kBjtRhsSlotCount = 2 * bjtRhsBranchCount;

// The results of a load, scaled by m area polarity (resistors by m area),
// before the instance multiplier: currents, their derivatives by the raw
// branch voltages, capacitances (times ag0 after a transient load) and the
// charge currents. The groups are written, or cleared, together by a load.
#define BJT_OP_VERTICAL_SUBSTRATE_FIELDS(X) X(gSubVB) X(gSubVS) X(iSubV)
#define BJT_OP_LATERAL_SUBSTRATE_FIELDS(X) X(gSubLB) X(gSubLS) X(iSubL)
#define BJT_OP_BASE_RESISTANCE_FIELDS(X) X(gX) X(gXbe) X(gXbc) X(iRB)
#define BJT_OP_EPITAXIAL_FIELDS(X) X(iEpi) X(gEpiC) X(gEpiN)
#define BJT_OP_CHARGE_FIELDS(X) \
  X(cBE) X(cBEbc) X(iqBE) X(cBC) X(iqBC) X(cBX) X(iqBX) \
  X(cSubVB) X(cSubVS) X(iqSubV) X(cSubLB) X(cSubLS) X(iqSubL) \
  X(cEpiN) X(iqEpiN) X(cEpiC) X(iqEpiC)
#define BJT_OPERATING_POINT_FIELDS(X) \
  X(gmF) X(gmR) X(iC) X(gPi) X(gMu) X(iB) \
  BJT_OP_VERTICAL_SUBSTRATE_FIELDS(X) BJT_OP_LATERAL_SUBSTRATE_FIELDS(X) \
  X(gRCm) X(iRC) X(gREm) X(iRE) \
  BJT_OP_BASE_RESISTANCE_FIELDS(X) BJT_OP_EPITAXIAL_FIELDS(X) BJT_OP_CHARGE_FIELDS(X) X(rBB)

template <class T> struct BjtOperatingPoint {
#define BJT_OP_FIELD(name) T name;
  BJT_OPERATING_POINT_FIELDS(BJT_OP_FIELD)
#undef BJT_OP_FIELD
};

// The results in another precision (the record keeps double roundings).
template <class To, class From> BjtOperatingPoint<To> castOperatingPoint(const BjtOperatingPoint<From>& from) {
  BjtOperatingPoint<To> to;
#define BJT_OP_CAST(name) to.name = static_cast<To>(from.name);
  BJT_OPERATING_POINT_FIELDS(BJT_OP_CAST)
#undef BJT_OP_CAST
  return to;
}

// The last value of an exponential or a power the double load computed, with
// its arguments: a settled device asks again with the same arguments, bit for
// bit, and is given the value again. A zero value (that of a new record) is
// never reused.
struct BjtRecentValue {
  double argument[2];
  double value;
};

// A depletion charge's linear extension above fc vj: cj f1, cj / f2,
// mj / vj and 0.5 mj / vj, formed once per temperature as the load would
// form them.
struct BjtDepletionLine {
  double cjF1, cjOverF2, mjOverVj, halfMjOverVj;
};

struct BJT1_instance {
  DEVinstance gen;
  // Terminals, then the internal nodes (an internal node is its neighbour
  // while the series element between them is absent).
  std::int32_t cNode, bNode, eNode, sNode;
  std::int32_t cpNode, epNode, bpNode, cwNode;
  std::int32_t rhsRow[bjtRowCount]; // in BjtRhsRow order
  std::uint8_t rhsAlias[bjtRowCount]; // the first of these rows on the same node
  std::uint8_t off;
  double area;
  double dtemp;
  double icvbe;
  double icvce;
  double m;
  double temp; // degrees Celsius
  std::uint8_t given[bjtInstanceGivenCount];
  BjtOperatingPoint<double> op;
  // Set by the temperature pass.
  double devTemp, vt, vtEpi;
  double tBF, tBR;
  double tVJE, tCJE, tVJC, tCJC, tVJS, tCJS;
  double fcVJE, tF1E, tF2E, tF3E, fcVJC, tF1C, tF2C, tF3C;
  double vcritSub, vcritBE, vcritBC, vcritEpi;
  double invVAF, invIKF, invVAR, invIKR;
  double tITF, tTF, tTR, tdExcess;
  double tNF, tNR, tNS, tMJE, tMJC, tMJS;
  double gRE, gRC;
  double tRCO, tVO, tGAMMA;
  double tISBE, tISBC, tISS, tISE, vtNE, tISC, vtNC;
  double tRBM, tRBI, tIRB;
  double gminJ, gminB;
  double loadScale;
  // vt nf and vt nr, and the linear extensions of the emitter, inner and
  // outer collector depletion charges.
  double vtNF, vtNR;
  BjtDepletionLine lineBE, lineBC, lineBX;
  // e^(v/vt n) and (1 - v/vj)^(1 - m) of the emitter and collector junctions,
  // and (1 - v/vj)^(1 - m) of the substrate junction.
  BjtRecentValue expBE, expBC, powBE, powBC, powSub;
  // The matrix cells of the entries bound with one, packed in entry order,
  // and those entries, as a list and as a set of bits (1 << entry): a load
  // visits only these (not the entries that are zero in every load of the
  // model).
  Real80* elements[bjtEntryCount];
  std::uint32_t boundEntrySet;
  std::uint8_t boundEntries[bjtEntryCount];
  std::uint8_t boundEntryCount;
  std::uint8_t dcAskValid;
  // Set by the temperature pass: the instance has no knee currents, no
  // recombination currents, no quasi-saturation, no excess phase and no
  // current-modulated base resistance (bjtPlainCore).
  std::uint8_t plainCore;
  // The right-hand-side slots the load adds, grouped by row, and what they
  // were grouped for (BjtRhsSlots.h).
  std::uint8_t rhsGroupedFor;
  RhsSlotGroups<kBjtRhsSlotCount> rhsGroups;
  // From here on what the double and 80-bit loads do not read, apart from
  // the fields they read on every call.
  std::uint8_t acAskValid;
  std::uint8_t quadElementsBound;
  // The binary128 cells in the order of `elements`; the places after the
  // bound entries stay null.
  Quad* quadElements[bjtEntryCount];
  // The cached terminal currents "IC", "IB", "IE", "IS" (real, imaginary).
  double currentC[2];
  double currentB[2];
  double currentE[2];
  double currentS[2];
  double gmAcRe, gmAcIm;
  std::int32_t probeIndex[4]; // "IC", "IB", "IE", "IS"
};

inline constexpr int kBjtParamIc = 20016;
inline constexpr int kBjtParamPower = 20001;
inline constexpr int kBjtParamRpi = 20003;
inline constexpr int kBjtParamBetaAc = 20004;
inline constexpr int kBjtParamBetaDc = 20005;
inline constexpr int kBjtParamVbe = 20006;
inline constexpr int kBjtParamVce = 20007;
inline constexpr int kBjtParamVcb = 20008;
inline constexpr int kBjtParamCjs = 20009;
inline constexpr int kBjtParamCxjc = 20010;
inline constexpr int kBjtParamCjc = 20011;
inline constexpr int kBjtParamCje = 20012;
inline constexpr int kBjtParamRbase = 20013;
inline constexpr int kBjtParamRo = 20014;
inline constexpr int kBjtParamGm = 20015;
inline constexpr int kBjtCurrentC = static_cast<int>(offsetof(BJT1_instance, currentC));
inline constexpr int kBjtCurrentB = static_cast<int>(offsetof(BJT1_instance, currentB));
inline constexpr int kBjtCurrentE = static_cast<int>(offsetof(BJT1_instance, currentE));
inline constexpr int kBjtCurrentS = static_cast<int>(offsetof(BJT1_instance, currentS));

// State slots after the instance's base. The branch voltages, the excess-phase
// current and the convergence test's largest currents are doubles in every
// precision; each of the seven charges owns three values of the load's
// precision from kBjtStateCharges on (three slots in double, six when wide).
enum BjtState : int {
  bjtStateVrb,
  bjtStateVbx,
  bjtStateVsub,
  bjtStateVbn,
  bjtStateVbc,
  bjtStateVbe,
  bjtStateExcessPhase,
  bjtStateLargest, // five: collector, base, vertical and lateral substrate, epitaxial
  bjtStateCharges = 12
};
enum BjtCharge : int {
  bjtChargeSubL,
  bjtChargeSubV,
  bjtChargeBX,
  bjtChargeBC,
  bjtChargeBE,
  bjtChargeEpiN,
  bjtChargeEpiC,
  bjtChargeCount
};
inline constexpr int kBjtDoubleStates = 33;
inline constexpr int kBjtWideStates = 54;

inline BJT1_instance& bjtInstance(DEVinstance* instance) { return *reinterpret_cast<BJT1_instance*>(instance); }
inline const BJT1_instance& bjtInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const BJT1_instance*>(instance);
}
inline BJT1_model& bjtModel(DEVmodel* model) { return *reinterpret_cast<BJT1_model*>(model); }
inline const BJT1_model& bjtModel(const DEVmodel* model) { return *reinterpret_cast<const BJT1_model*>(model); }

// A lateral device has its substrate junction from the internal base to S.
inline bool bjtLateral(const BJT1_model& model) { return model.subs == -1; }
// The substrate junction or its capacitance is modelled.
inline bool bjtSubstratePresent(const BJT1_model& model) {
  return model.given[bjtGiven_iss] || model.given[bjtGiven_cjs];
}
// Whether a model's substrate junction or epitaxial charge is modelled. Without
// them the currents of those branches stay zero, and the load built without
// them leaves them out: adding a zero to a right-hand-side entry, which
// accumulates from +0 and so never holds -0, changes nothing.
inline bool bjtExtrasPresent(const BJT1_model& model) {
  return bjtSubstratePresent(model) || (model.given[bjtGiven_qco] && model.given[bjtGiven_rco]);
}
// Whether an instance at its temperature leaves out the knee currents, the
// recombination currents, quasi-saturation, excess phase and the
// current-modulated base resistance: the load built without them computes
// the same results with fewer values live.
inline bool bjtPlainCore(const BJT1_model& model, const BJT1_instance& q) {
  return q.tISE == 0 && q.tISC == 0 && q.invIKF == 0 && q.invIKR == 0 && q.tRCO == 0 && model.rco == 0 &&
         model.ptf == 0 && q.tIRB == 0;
}
// The matrix entry exists for instances of the model.
bool bjtEntryBound(const BJT1_model& model, int entry);
// The binary128 cell of a matrix entry, for the instance's load core.
Quad* bjtFindQuadCell(Circuit* circuit, BJT1_instance& q, int entry);

extern SPICEdev BJT1_dev;

extern const IFparamInfo kBjtInstanceParms[];
extern const int kBjtInstanceParmCount;
extern const IFparamInfo kBjtModelParms[];
extern const int kBjtModelParmCount;

int BJT1param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int BJT1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int BJT1modParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int BJT1modAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);

void BJT1modelDefaults(Circuit* circuit, DEVmodel* model);
int BJT1setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
// The internal nodes behind RC, RCO, RB and RE, in the order setup makes them.
std::array<InternalNodeRule, 4> bjtInternalNodeRules(BJT1_instance& q, const BJT1_model& model);
int BJT1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int BJT1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int BJT1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void BJT1modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
int BJT1initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);
int BJT1internalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names);

int BJT1_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int BJT1_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int BJT1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
// The loads of a run of instances (RunLoads.h), each loaded as by its entry above.
int BJT1_runLoad(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);
int BJT1_runLoadExt(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);
int BJT1_runLoadQuad(Circuit* circuit, const InstanceInfo* entries, int count, int loadThread, int* at);
// The excess-phase factor a3 and the delayed collector current (which it
// writes to the state slot `state`), shared by the three precisions.
double BJT1_excessPhaseFactor(double td, const Circuit* circuit);
double BJT1_excessPhaseCurrent(double x, double td, Circuit* circuit, int state);

// The terminal currents "IC", "IB", "IE", "IS" of the last load, before M.
void bjtDcTerminalCurrents(const BJT1_instance& q, double out[4]);

int BJT1acLoad(DEVmodel* models, Circuit* circuit);
int BJT1noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
// The truncation-error estimate of the charges the model's loads form.
int BJT1trunc(DEVmodel* models, Circuit* circuit, TruncData* data);
int BJT1truncExt(DEVmodel* models, Circuit* circuit, TruncData* data);
int BJT1truncQuad(DEVmodel* models, Circuit* circuit, TruncData* data);
int BJT1convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int BJT1probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void BJT1probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
