// The vertical power MOSFET VMOS_DC (letter M, model types "NMOS" and "PMOS"
// at level 17): a square-law channel between an internal drain and source,
// bulk-drain and bulk-source junction diodes, series resistances in drain,
// gate and source, constant gate-source and gate-bulk capacitances and a
// gate-drain capacitance that moves smoothly between cgdmin and cgdmax
// around vtcgd. Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// The model parameters with a value of their own, in table order:
// X(keyword, field, default, flags). 0x80000 marks a parameter without
// effect on the operating point.
#define VMOS_MODEL_REALS_A(X)                                                                                      \
  X("_tnom", tnom, 27.0, 0x3004)                                                                                   \
  X("af", af, 1.0, 0x83004)                                                                                        \
  X("cbd", cbd, 0.0, 0x83004)                                                                                      \
  X("cbs", cbs, 0.0, 0x83004)                                                                                      \
  X("cgbo", cgbo, 0.0, 0x83004)                                                                                    \
  X("cgdmax", cgdmax, 0.0, 0x83004)                                                                                \
  X("cgdmin", cgdmin, 0.0, 0x83004)                                                                                \
  X("cgso", cgso, 0.0, 0x83004)                                                                                    \
  X("cj", cj, 0.0, 0x3004)                                                                                         \
  X("cjsw", cjsw, 0.0, 0x83004)                                                                                    \
  X("fc", fc, 0.5, 0x83004)                                                                                        \
  X("gamma", gamma, 0.0, 0x3004)                                                                                   \
  X("is", is, 1e-14, 0x3004)                                                                                       \
  X("kf", kf, 0.0, 0x83004)                                                                                        \
  X("kp", kp, 2e-5, 0x3004)                                                                                        \
  X("lambda", lambda, 0.0, 0x3004)                                                                                 \
  X("mj", mj, 0.5, 0x83004)                                                                                        \
  X("mjsw", mjsw, 0.5, 0x83004)
#define VMOS_MODEL_REALS_B(X)                                                                                      \
  X("pb", pb, 0.8, 0x83004)                                                                                        \
  X("phi", phi, 0.6, 0x3004)
#define VMOS_MODEL_REALS_C(X)                                                                                      \
  X("rd", rd, 0.0, 0x3004)                                                                                         \
  X("rg", rg, 0.0, 0x3004)                                                                                         \
  X("rs", rs, 0.0, 0x3004)                                                                                         \
  X("tc1rd", tc1rd, 0.0, 0x3004)                                                                                   \
  X("tc2rd", tc2rd, 0.0, 0x3004)                                                                                   \
  X("version", version, 0.0, 0x3004)                                                                               \
  X("vtcgd", vtcgd, 0.0, 0x83004)                                                                                  \
  X("vto", vto, 0.0, 0x3004)                                                                                       \
  X("xg1cgd", xg1cgd, 1.0, 0x83004)                                                                                \
  X("xg2cgd", xg2cgd, 1.0, 0x83004)

#define VMOS_GIVEN_ENUM(keyword, field, value, flags) vmosGiven_##field,
enum VmosModelGiven : int {
  VMOS_MODEL_REALS_A(VMOS_GIVEN_ENUM) vmosGiven_nmos,
  VMOS_MODEL_REALS_B(VMOS_GIVEN_ENUM) vmosGiven_pmos,
  VMOS_MODEL_REALS_C(VMOS_GIVEN_ENUM) vmosModelGivenCount
};
#undef VMOS_GIVEN_ENUM

#define VMOS_MODEL_FIELD(keyword, field, value, flags) double field;
struct VMOS_model {
  DEVmodel gen;
  VMOS_MODEL_REALS_A(VMOS_MODEL_FIELD)
  std::uint8_t nmos;
  VMOS_MODEL_REALS_B(VMOS_MODEL_FIELD)
  std::uint8_t pmos;
  VMOS_MODEL_REALS_C(VMOS_MODEL_FIELD)
  std::uint8_t given[vmosModelGivenCount];
  // Set by the temperature pass.
  double type;              // +1 n-channel, -1 p-channel
  double gdChargeOffset;    // the gate-drain charge at zero gate-drain voltage
  double gateConductance;   // 1/rg, 0 without rg
  double sourceConductance; // 1/rs, 0 without rs
};
#undef VMOS_MODEL_FIELD

enum VmosInstanceGiven : int {
  vmosGivenOff,
  vmosGivenMultiplier,
  vmosGivenTemp,
  vmosGivenDtemp,
  vmosGivenM,
  vmosInstanceGivenCount
};

// Local node positions: the terminals, then the internal drain, source and gate.
enum VmosNode : int { vmosD, vmosG, vmosS, vmosB, vmosDp, vmosSp, vmosGp, vmosNodeCount };

// What a load leaves for the AC load, noise, readbacks and the convergence
// test, in the circuit's polarity and scaled by m: the channel current and
// its derivatives by the internal vgs, vbs, vds; the junction currents; each
// charge's companion values (0 in DC, the capacitances after the small-signal
// refresh, ag0 times them in transient) and current; the series conductances
// and their currents; and the device-polarity values noise and limiting read.
#define VMOS_RESULT_FIELDS(X)                                                                                      \
  X(gm) X(gmbs) X(gds) X(Id) X(gbs) X(Ibs) X(gbdDs) X(gbdBs) X(Ibd) X(Cbs) X(iQbs) X(CbdDs) X(CbdBs) X(iQbd)        \
  X(CgbBs) X(CgbGs) X(iQgb) X(Cgs) X(iQgs) X(CgdGs) X(CgdDs) X(iQgd) X(gd) X(Ird) X(gs) X(Irs) X(gg) X(Irg)         \
  X(cbdTyped) X(von) X(cdrainTyped) X(mode)

#define VMOS_RESULT_DECLARE(field) T field;
#define VMOS_RESULT_ASSIGN(field) field = static_cast<T>(other.field);
template <class T> struct VmosResults {
  VMOS_RESULT_FIELDS(VMOS_RESULT_DECLARE)
  // Each field the rounding of the other's.
  template <class U> void assign(const VmosResults<U>& other) { VMOS_RESULT_FIELDS(VMOS_RESULT_ASSIGN) }
};
#undef VMOS_RESULT_DECLARE
#undef VMOS_RESULT_ASSIGN

inline constexpr int kVmosCellCount = 25;

struct VMOS_instance {
  DEVinstance gen;
  std::int32_t nodes[vmosNodeCount];
  std::int32_t rhsRows[vmosNodeCount];
  std::uint8_t off;
  double temp, dtemp, m;
  std::uint8_t given[vmosInstanceGivenCount];
  VmosResults<double> r;
  double ID[2], IG[2], IS[2], IB[2]; // terminal currents {real, imaginary}
  // Set by the temperature pass.
  double T, vt, tPhi, tVbi, tVto, tSatCur, tBulkPot, tDepCap;
  double vcritSource, vcritDrain;
  double czbd, czbdsw, f2d, f3d, f4d;
  double czbs, czbssw, f2s, f3s, f4s;
  double gdT;
  double beta;
  Real80* elements[kVmosCellCount];
  Quad* quadElements[kVmosCellCount];
  std::uint8_t quadElementsFound;
  std::uint8_t acCurrentsValid, dcCurrentsValid;
  std::int32_t probeIndex[4]; // ID, IG, IS, IB
};

// The matrix cells in the order they are bound; the load, the AC load and
// the binary128 lookup use the same numbering.
struct VmosCell {
  VmosNode row, column;
};
extern const VmosCell kVmosCells[kVmosCellCount];

// Device identifiers of the instance table.
inline constexpr int kVmosPower = 20001;
inline constexpr int kVmosVtoT = 20003;
inline constexpr int kVmosVon = 20004;
inline constexpr int kVmosVcritSource = 20005;
inline constexpr int kVmosVcritDrain = 20006;
inline constexpr int kVmosCurrentD = static_cast<int>(offsetof(VMOS_instance, ID));
inline constexpr int kVmosCurrentG = static_cast<int>(offsetof(VMOS_instance, IG));
inline constexpr int kVmosCurrentS = static_cast<int>(offsetof(VMOS_instance, IS));
inline constexpr int kVmosCurrentB = static_cast<int>(offsetof(VMOS_instance, IB));
inline constexpr int kVmosModelNmos = 20000;
inline constexpr int kVmosModelPmos = 20001;

// Double state slots after the instance's base; in the 80-bit and binary128
// precisions a slot k from 6 on sits at unit 2k - 6 as a value of two units.
inline constexpr int kVmosStateVds = 0, kVmosStateVgs = 1, kVmosStateVbs = 2;
inline constexpr int kVmosStateGdCharge = 6, kVmosStateGsCharge = 9, kVmosStateGbCharge = 12;
inline constexpr int kVmosStateBdCharge = 15, kVmosStateBsCharge = 18;
inline constexpr int kVmosDoubleStates = 21, kVmosWideStates = 36;

inline VMOS_instance& vmosInstance(DEVinstance* instance) { return *reinterpret_cast<VMOS_instance*>(instance); }
inline const VMOS_instance& vmosInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const VMOS_instance*>(instance);
}
inline VMOS_model& vmosModel(DEVmodel* model) { return *reinterpret_cast<VMOS_model*>(model); }
inline const VMOS_model& vmosModel(const DEVmodel* model) { return *reinterpret_cast<const VMOS_model*>(model); }

extern SPICEdev VMOS_DC_dev;

// The DC terminal currents of the last load into D, G, S, B, before the
// instance multiplier.
void vmosDcTerminalCurrents(const VMOS_instance& d, double (&currents)[4]);

int VMOSsetParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int VMOSsetModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int VMOSask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int VMOSaskModelParam(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);

int VMOSsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int VMOSassignStates(Circuit* circuit, DEVinstance* instance, int* next);
int VMOSbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int VMOStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void VMOSmodelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);

int VMOS_DC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int VMOS_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int VMOS_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int VMOSacLoad(DEVmodel* models, Circuit* circuit);
int VMOSnoise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int VMOSconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int VMOSprobeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void VMOSprobeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
