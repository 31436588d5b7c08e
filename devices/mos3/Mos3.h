// The level-3 MOSFET MOS3_DC (letter M, model types "NMOS" and "PMOS" at
// level 3) and its charge-model variant MOS3_DC_YC (level 33): the semi-empirical short-channel model with mobility modulation,
// velocity saturation, static feedback, channel-length modulation and weak
// inversion; bulk junction diodes, series resistances behind internal nodes,
// Meyer gate capacitances with overlaps, junction charges and noise. Records,
// identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"
#include "devices/mos/MosInstanceParams.h"
#include "devices/mos/MosModelRecord.h"
#include "devices/mos/MosStates.h"

// Two plain records carry all the data: MOS3_model holds a model's parameters and the values
// derived from them, MOS3_instance one transistor's nodes, geometry, bias results and matrix
// pointers. The parameter lists generate both the model's fields and its given flags, so the two
// stay in step. Setup and matrix binding come first, then the temperature pass fills the derived
// fields, and the loads use these to write conductances, charges and currents. The AC load, noise,
// ask and probe functions take the same records. Callers hold generic DEVmodel and DEVinstance
// pointers, which the cast helpers turn into these types.
struct MosLevelOperations;

// The model parameters with a value of their own, in table order:
// X(Model, flag, keyword, field, default, flags, lower limit, upper limit),
// with the record and the prefix of its given flags passed through
// (devices/mos/MosModelRecord.h). 0x80000 marks a parameter without effect on
// the operating point.
#define MOS3_MODEL_REALS_A(X, Model, flag)                                                                          \
  X(Model, flag, "af", af, 1.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "alpha", alpha, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "cbd", cbd, 0.0, 0x83004, 0, 0)                                                                    \
  X(Model, flag, "cbs", cbs, 0.0, 0x83004, 0, 0)                                                                    \
  X(Model, flag, "cgbo", cgbo, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cgdo", cgdo, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cgso", cgso, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "cj", cj, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "cjsw", cjsw, 0.0, 0x83004, 0, 0)                                                                  \
  X(Model, flag, "delta", delta, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "delta_v", delta_v, 0.05, 0x3004, 0, 0)                                                            \
  X(Model, flag, "eta", eta, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "fc", fc, 0.5, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "gamma", gamma, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "gdsnoi", gdsnoi, 1.0, 0x83004, 0, 0)                                                              \
  X(Model, flag, "is", is, 1e-14, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "js", js, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "jssw", jssw, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "kappa", kappa, 0.2, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "kf", kf, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "kp", kp, 2.07189e-05, 0x3004, 0, 0)                                                               \
  X(Model, flag, "ld", ld, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "lmod", lmod, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "meyer_smooth", meyer_smooth, 0.1, 0x83004, 0, 1e100)                                              \
  X(Model, flag, "mj", mj, 0.5, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "mjsw", mjsw, 0.33, 0x83004, 0, 0)                                                                 \
  X(Model, flag, "n", n, 1.0, 0x3004, 0, 0)                                                                         \
  X(Model, flag, "nfs", nfs, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "nlev", nlev, 2.0, 0x83004, 0, 3.0)
#define MOS3_MODEL_REALS_B(X, Model, flag)                                                                          \
  X(Model, flag, "nocap", nocap, 0.0, 0x83004, 0, 0)                                                                \
  X(Model, flag, "nss", nss, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "nsub", nsub, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "pb", pb, 0.8, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "pbsw", pbsw, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "phi", phi, 0.6, 0x3004, 0, 0)
// The break before this list is where "pmos" would sort. The defaults of u0, tox and kp agree: 600
// cm^2/Vs is 0.06 m^2/Vs, the oxide capacitance at tox 1e-7 is 3.4531e-4 F/m^2, and their product
// is kp's 2.07189e-05. Change one and the others no longer match. The positive lower limit on tox
// matters because the oxide capacitance divides by it.
#define MOS3_MODEL_REALS_C(X, Model, flag)                                                                          \
  X(Model, flag, "rb", rb, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rd", rd, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rds", rds, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "rg", rg, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rs", rs, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "rsh", rsh, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "t_abs", t_abs, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "t_rel_global", t_rel_global, 0.0, 0x3004, 0, 0)                                                   \
  X(Model, flag, "theta", theta, 0.0, 0x3004, 0, 0)                                                                 \
  X(Model, flag, "tnom", tnom, 27.0, 0x3004, 0, 0)                                                                  \
  X(Model, flag, "tox", tox, 1e-7, 0x3004, 1e-30, 1e30)                                                             \
  X(Model, flag, "tpg", tpg, 1.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "tt", tt, 0.0, 0x83004, 0, 0)                                                                      \
  X(Model, flag, "u0", u0, 600.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "version", version, 0.0, 0x3004, 0, 0)                                                             \
  X(Model, flag, "vmax", vmax, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "vt0", vt0, 0.0, 0x3004, 0, 0)                                                                     \
  X(Model, flag, "wd", wd, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "wmod", wmod, 0.0, 0x3004, 0, 0)                                                                   \
  X(Model, flag, "xd", xd, 0.0, 0x3004, 0, 0)                                                                       \
  X(Model, flag, "xj", xj, 0.0, 0x3004, 0, 0)

// Indexes the model's given array, and the closing enumerator gives that array its size. The flags
// are needed because a parameter set to its default, such as vt0 0, cannot be told from an omitted
// one by value.
enum Mos3ModelGiven : int { MOS_MODEL_GIVEN_FLAGS(MOS3, mos3Given_) mos3ModelGivenCount };

// mos3Model reinterprets a DEVmodel pointer as this record, so what the kernel reads through that
// pointer has to lie at its start. Put new derived fields after the given flags, not ahead of the
// table fields.
struct MOS3_model {
  // The parameter fields come from the lists above; a new parameter is a new row there, which also
  // creates its flag.
  MOS_MODEL_TABLE_FIELDS(MOS3)
  std::uint8_t given[mos3ModelGivenCount];
  // Set by the temperature pass.
  double type;             // +1 n-channel, -1 p-channel
  // Permittivity of the oxide over tox: 3.4531e-11 / 1e-7 gives 3.4531e-4 F/m^2 at the default
  // thickness.
  double oxideCapFactor;   // oxide capacitance per area
  double workFunctionDiff; // gate-substrate work-function difference, when derived from the doping
  // Separate from the parameter gamma, so storing the value in use does not overwrite what the
  // model was given.
  double effGamma;
  double effVt0; // vt0, or derived from the doping
  // rds 1e6 corresponds to a conductance of 1e-6, but the default rds of 0 has no finite
  // reciprocal and needs a case of its own.
  double effAlpha, narrowFactor, rdsConductance;
};

// Agrees with the 16 couplings among the four internal nodes plus three more cells for each of the
// four series resistances: 16 + 4 * 3 = 28. Both pointer arrays of the instance take their size
// from it.
inline constexpr int kMos3CellCount = 28;

struct MOS3_instance {
  // Has to stay the first member: mos3Instance casts a DEVinstance pointer straight to the whole
  // record.
  DEVinstance gen;
  std::int32_t drainNode, gateNode, sourceNode, bulkNode;
  // The order here is drain, source, bulk, gate, unlike the line above, so the two rows cannot be
  // paired by position. A terminal without series resistance needs no internal node, and its
  // primed number is then the external one.
  std::int32_t drainNodePrime, sourceNodePrime, bulkNodePrime, gateNodePrime;
  std::int32_t drainRhs, gateRhs, sourceRhs, bulkRhs, drainPrimeRhs, sourcePrimeRhs, bulkPrimeRhs, gatePrimeRhs;
  std::int32_t off;
  // Values as entered. The ones the equations need are kept apart further down, for example
  // instTemp for temp and effLength for l, so these stay readable as given.
  double ad, as, dtemp, icvbs, icvds, icvgs, l, m, nrb, nrd, nrg, nrs, pd, ps, temp, w;
  std::uint8_t given[mosInstanceGivenCount];
  // Written by the loads: conductances and currents by the internal node
  // voltages, m folded in.
  double gmbs, gm, gds, ivds, gbsOut, ivbs, gbdVds, gbdVbs, ivbd;
  double capbs, iqbs;
  // The bulk-drain voltage is vbs - vds, so one junction capacitance C appears as C in the
  // derivative by vbs and as -C in that by vds. The source junction depends on vbs alone and needs
  // a single term.
  double cbdVds, cbdVbs, iqbd;
  double cgbVgs, cgbVds, cgbVbs, iqgb;
  // The derivatives are ordered vbs, vds, vgs here and for the drain, but vgs, vds, vbs for the
  // gate-bulk branch above.
  double cgsVbs, cgsVds, cgsVgs, iqgs;
  double cgdVbs, cgdVds, cgdVgs, iqgd;
  // Results of a load, with m folded in; drainConductance and its companions below are the
  // temperature pass's values.
  double drainResCond, drainResCurrent, sourceResCond, sourceResCurrent;
  double gateResCond, gateResCurrent, bulkResCond, bulkResCurrent;
  double mode;
  // Circuit voltages times the model's type, so a p-channel gate at -3 V to its source is stored
  // as vgs 3. The last two follow from the others: vbs -1 and vds 2 give vbd -3.
  double vbs, vgs, vds, vbd, vgd; // device polarity
  double cbs0, cbd0;
  double lvgs;
  double von, vdsat;
  double cdrain;
  // The charge model's channel and bulk charges over the oxide capacitance;
  // its gate-branch charges stand where the Meyer device keeps its
  // capacitances.
  double qdrain, qsource, qbulk;
  // The unit depends on the device: capacitances for MOS3_DC, charges for the charge model. Code
  // that reads these has to know which device it serves.
  double capgb, capgs, capgd;
  // Each current is followed by its imaginary part for AC. The four real parts are also addressed
  // by byte offset through kMos3CurrentD to kMos3CurrentB.
  double ID, IDimag, IG, IGimag, IS, ISimag, IB, IBimag;
  // Set by the temperature pass.
  double instTemp;
  // Lateral diffusion shortens the channel at both ends: l 3e-6 with ld 2e-7 and lmod 0 leaves
  // 2.6e-6. The length is a divisor, so it must stay above zero.
  double effWidth, effLength;
  // From the resistance when given, otherwise from sheet resistance and squares: rsh 10 with nrd 2
  // is 20 ohms, or 0.05 S.
  double drainConductance, sourceConductance, gateConductance, bulkConductance;
  double thermalVoltage, junctionThermalVoltage;
  // Held per instance rather than per model, because two instances of one model can run at
  // different temperatures.
  double tempMobility, tempBulkPot, tempPhi, tempVbi, tempVto, tempDepCap;
  // Junction voltage above which Newton steps are limited, by the usual SPICE formula vt ln(vt /
  // (sqrt(2) Is)): about 0.73 V for 1e-14 A at 300 K. Each junction has its own, as their
  // saturation currents can differ.
  double vcrit_source, vcrit_drain;
  // F2 to F4 continue the depletion capacitance beyond fc times the junction potential, where the
  // power law heads for its singularity. With fc 0.5 and pb 0.8 the change comes at 0.4 V.
  double drainBotCap, drainSideCap, drainF2, drainF3, drainF4;
  double sourceBotCap, sourceSideCap, sourceF2, sourceF3, sourceF4;
  double drainSatCur, sourceSatCur;
  // Source and drain overlaps scale with the width, the bulk overlap with the length: cgso 3e-10
  // over a width of 10e-6 is 3e-15 F.
  double gsOverlapCap, gdOverlapCap, gbOverlapCap;
  // beta is the transconductance parameter times width over length. staticFeedback scales with
  // eta, so the default eta of 0 switches the effect off.
  double beta, oxideCap, invEffLength, staticFeedback;
  // Addresses of this device's matrix cells, filled by binding. They are borrowed from the matrix
  // and go stale if it is rebuilt.
  Real80* elements[kMos3CellCount];
  Quad* quadElements[kMos3CellCount];
  // Tells whether quadElements holds usable addresses; the quad loads depend on them.
  std::uint8_t quadElementsBound;
  std::uint8_t acCurrentsValid, dcCurrentsValid;
  // One output slot for each terminal current, tying probe registration to the later probe write.
  std::int32_t probeID, probeIG, probeIS, probeIB;
};

// Device identifiers of the instance table.
inline constexpr int kMos3Power = kMosPower;
inline constexpr int kMos3Lvgs = 20003; // then the asked rows up to vcrit_drain at 20031
// From 20003 to 20031 there are 29 asked rows. Adding one moves this end and the "ic" identifier
// after it.
inline constexpr int kMos3VcritDrain = 20031;
inline constexpr int kMos3Ic = 20032;
// The identifier is the field's byte offset, so it follows any change of layout by itself. It
// stays distinct from the identifiers in the 20000 range only while the offset is smaller than
// those, and offsetof needs the record to remain standard layout.
inline constexpr int kMos3CurrentD = static_cast<int>(offsetof(MOS3_instance, ID));
inline constexpr int kMos3CurrentG = static_cast<int>(offsetof(MOS3_instance, IG));
inline constexpr int kMos3CurrentS = static_cast<int>(offsetof(MOS3_instance, IS));
inline constexpr int kMos3CurrentB = static_cast<int>(offsetof(MOS3_instance, IB));
// The charge-model variant: its three charges at 20003 to 20005, the other
// asked rows three above, and "ic".
inline constexpr int kMos3ChargeModelShift = 3;
// Equals kMos3Ic plus the shift, 20032 + 3, and has to move with either.
inline constexpr int kMos3ChargeModelIc = 20035;

// The cast checks nothing: the caller must already know that the instance belongs to one of the
// two level-3 devices.
inline MOS3_instance& mos3Instance(DEVinstance* instance) { return *reinterpret_cast<MOS3_instance*>(instance); }
inline const MOS3_instance& mos3Instance(const DEVinstance* instance) {
  return *reinterpret_cast<const MOS3_instance*>(instance);
}
inline MOS3_model& mos3Model(DEVmodel* model) { return *reinterpret_cast<MOS3_model*>(model); }
inline const MOS3_model& mos3Model(const DEVmodel* model) { return *reinterpret_cast<const MOS3_model*>(model); }

extern SPICEdev MOS3_DC_dev;
// The operations both level-3 devices use (devices/mos/MosDescriptor.h).
extern const MosLevelOperations kMos3Operations;

// Declared without a bound, so sizeof is not available to users of the table; the count beside it
// has to be used.
extern const IFparamInfo kMos3InstanceParms[];
extern const int kMos3InstanceParmCount;
extern const IFparamInfo kMos3ModelParms[];
extern const int kMos3ModelParmCount;

extern SPICEdev MOS3_DC_YC_dev;
// A table of its own is needed because the three charges displace the asked rows: lvgs is 20003 in
// the Meyer device and 20006 here.
extern const IFparamInfo kMos3ChargeModelInstanceParms[];
extern const int kMos3ChargeModelInstanceParmCount;

// The DC terminal currents of the last load into D, G, S, B, before the
// instance multiplier.
void mos3DcTerminalCurrents(const MOS3_instance& d, double (&currents)[4]);

void MOS3applyModelDefaults(Circuit* circuit, DEVmodel* model);
void MOS3applyInstanceDefaults(Circuit* circuit, DEVinstance* instance);

// The instance ask of both devices, whose asked rows differ in identifier.
int mos3AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, bool chargeModel);
// Has no chargeModel argument, unlike the function above, where that flag settles whether 20003
// means lvgs or the first charge.
int MOS3ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);

// Runs before binding and loading, since it settles the internal nodes and matrix cells;
// stateCount is advanced by the state slots the instances take.
int MOS3setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int MOS3bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int mos3ChargeModelBindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
// Has to run before the first load and again after a change of temperature or geometry, or the
// loads work with outdated derived values.
int MOS3temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void MOS3modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
// Supplies icvds, icvgs and icvbs from the node voltages where the user gave none.
int MOS3initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);
int MOS3convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int MOS3probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void MOS3probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);

// Loads a single instance, with the thread passed in. The plain, Ext and Quad forms differ in
// arithmetic precision, and a change to the equations has to reach all three.
int MOS3_DC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS3_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS3_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS3_DC_YC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS3_DC_YC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int MOS3_DC_YC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
// Works through the whole model list and relies on the small-signal values of the operating point,
// so a DC solution has to come first.
int MOS3acLoad(DEVmodel* models, Circuit* circuit);
int MOS3noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
