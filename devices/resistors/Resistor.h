// The basic resistor: its instance and model records, parameter identifiers
// and the operations its descriptor holds. Linear resistors are batched; the
// others load themselves as a conductance or, when tiny, in branch form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Given-flag bytes of the instance, one per settable row in table order; the
// aliases' bytes stay clear (a set marks the flag of the first row of an id).
enum ResistorGiven : int {
  resGivenResistance,
  resGivenTemp,
  resGivenTAbs,
  resGivenTc1,
  resGivenValue1,
  resGivenTc2,
  resGivenValue2,
  resGivenTc,
  resGivenValue,
  resGivenR,
  resGivenAcRes,
  resGivenAc,
  resGivenL,
  resGivenW,
  resGivenScale,
  resGivenM,
  resGivenDtemp,
  resGivenCount
};

// The matrix entries of each form, in binding order; both forms use the
// same cell slots, and the branch form a fifth, (branch, branch).
enum ResistorBranchEntry : int { resPosB, resNegB, resBNeg, resBPos, resBB, resEntryCount };
enum ResistorConductanceEntry : int { resPP, resNN, resPN, resNP };

// The parameters few resistors set, the matrix cells and the other fields of
// a resistor that loads itself (a batched one, the common kind, stamps
// nothing of its own), and the binary128 cells of the quad load, kept out of
// the instance record so that a plain resistor's record and its side record
// take 160 bytes of the record pool. An instance has them once one of those
// parameters is set or its binding makes them; until then the defaults below
// apply.
struct ResistorRareFields {
  double tc1 = 0.0;
  double tc2 = 0.0;
  double acRes = 0.0;
  double l = 0.0;
  double w = 0.0;
  double scale = 1.0;
  double dtemp = 0.0;
  double m = 1.0;
  double voltage = 0.0; // V(P) - V(N) at the last load, for flicker noise
  // The conductance form's cells, or the branch form's five.
  Real80* cells[resEntryCount] = {};
  std::int32_t branch = 0; // the branch equation in branch form, else 0
  std::int32_t posRhs = 0; // right-hand side rows of the incremental load
  std::int32_t negRhs = 0;
  std::int32_t branchRhs = 0;
  Quad* quadCells[resEntryCount] = {};
};

inline constexpr ResistorRareFields kResistorRareDefaults{};

struct RESinstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t batchHandle; // -1 when the resistor loads itself
  // The bytes sit together after the 32-bit fields, so the record has no padding.
  std::uint8_t given[resGivenCount];
  std::uint8_t useBranch;
  std::uint8_t quadBound;
  double resistance;
  double temperature; // kelvin
  double conductance; // temperature-adjusted DC conductance
  ResistorRareFields* rare; // null: the defaults; always there for a resistor that loads itself
};

// A large flat netlist holds resistors by the million: with the side record
// every instance has, a plain one takes 160 bytes of the record pool.
static_assert(sizeof(RESinstance) <= 128);

// The instance's rare fields, or their defaults when it has none.
inline const ResistorRareFields& resRare(const RESinstance& r) { return r.rare ? *r.rare : kResistorRareDefaults; }
// The instance's rare fields, made with the defaults on first use; they live
// as long as the circuit. Null when the instance belongs to no circuit.
ResistorRareFields* resEnsureRare(DEVinstance* instance);

// Given-flag bytes of the model: "res" shares the byte of "r".
enum ResistorModelGiven : int {
  resModelGivenTnom,
  resModelGivenTc1,
  resModelGivenTc2,
  resModelGivenTce,
  resModelGivenR,
  resModelGivenKf,
  resModelGivenEf,
  resModelGivenRsh,
  resModelGivenTMeasured,
  resModelGivenTAbs,
  resModelGivenTRelGlobal,
  resModelGivenCount
};

struct RESmodel {
  DEVmodel gen;
  double tnom; // kelvin
  double tc1;
  double tc2;
  double tce;
  double r;
  double kf;
  double ef;
  double rsh;
  double tAbs;
  double tRelGlobal;
  std::uint8_t given[resModelGivenCount];
};

// Identifiers of the device's own parameters.
inline constexpr int kResParamTemp = 20000;
inline constexpr int kResParamTc = 20001;
inline constexpr int kResParamRr = 20002;
inline constexpr int kResParamIp = 20003;
inline constexpr int kResParamIn = 20004;
inline constexpr int kResParamPwr = 20005;
inline constexpr int kResParamTc1 = 20006;
inline constexpr int kResParamTc2 = 20007;
inline constexpr int kResParamAcRes = 20008;
inline constexpr int kResParamL = 20009;
inline constexpr int kResParamW = 20010;
inline constexpr int kResParamScale = 20011;
inline constexpr int kResParamDtemp = 20012;
inline constexpr int kResParamM = 20013;
inline constexpr int kResModelParamTnom = 20107;

inline RESinstance& resInstance(DEVinstance* instance) { return *reinterpret_cast<RESinstance*>(instance); }
inline const RESinstance& resInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const RESinstance*>(instance);
}
inline RESmodel& resModel(DEVmodel* model) { return *reinterpret_cast<RESmodel*>(model); }

// The conductance of the AC load and the thermal noise after the temperature
// pass: the given "acRes" in parallel as the DC one is, else the DC one. It
// is worked out where used, which keeps it out of every instance record.
inline double resAcConductance(const DEVinstance* instance) {
  const RESinstance& r = resInstance(instance);
  if (!r.given[resGivenAcRes] || r.posNode == r.negNode)
    return r.conductance;
  const ResistorRareFields& rare = resRare(r);
  return rare.acRes != 0 ? 1.0 / rare.acRes * (rare.m * instance->multiplier / rare.scale) : 0.0;
}

extern SPICEdev Resistor_dev;

// Parameter tables and operations.
extern const IFparamInfo kResistorInstanceParms[];
extern const int kResistorInstanceParmCount;
extern const IFparamInfo kResistorModelParms[];
extern const int kResistorModelParmCount;
int RESparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int RESmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int RESask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int RESmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);

// Setup, binding and temperature.
int RESsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int RESbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int REStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);

// Loads, AC load and noise.
int RESinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int RESinstLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int RESacLoad(DEVmodel* models, Circuit* circuit);
int RESnoise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
