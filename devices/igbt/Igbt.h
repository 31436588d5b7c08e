// The insulated-gate bipolar transistor (letter Z, model type "NIGBT"): an
// n-channel MOSFET driving the base of a wide-base pnp transistor, with
// conductivity modulation of the base, base-charge dynamics, avalanche
// multiplication and the nonlinear gate-drain capacitance. Two auxiliary
// nodes carry the normalised base charge ("qceb") and 1e-12 times the rate of
// the base-collector voltage ("dvbcdt"). Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// The model parameters in table order: X(keyword, field, default, flags).
#define IGBT_MODEL_REALS(X)                                                                                        \
  X("agd", agd, 5e-6, 0x83004)                                                                                     \
  X("area", area, 1e-5, 0x3004)                                                                                    \
  X("bvf", bvf, 1.0, 0x3004)                                                                                       \
  X("bvn", bvn, 4.0, 0x3004)                                                                                       \
  X("cgs", cgs, 1.24e-8, 0x83004)                                                                                  \
  X("coxd", coxd, 3.5e-8, 0x83004)                                                                                 \
  X("jsne", jsne, 6.5e-13, 0x3004)                                                                                 \
  X("kf", kf, 1.0, 0x3004)                                                                                         \
  X("kp", kp, 0.38, 0x3004)                                                                                        \
  X("mun", mun, 1500.0, 0x3004)                                                                                    \
  X("mup", mup, 450.0, 0x3004)                                                                                     \
  X("nb", nb, 2e14, 0x3004)                                                                                        \
  X("tau", tau, 7.1e-6, 0x3004)                                                                                    \
  X("theta", theta, 0.02, 0x3004)                                                                                  \
  X("vt", vt, 4.7, 0x3004)                                                                                         \
  X("vtd", vtd, 0.001, 0x83004)                                                                                    \
  X("wb", wb, 9e-5, 0x3004)

#define IGBT_GIVEN_ENUM(keyword, field, value, flags) igbtGiven_##field,
enum IgbtModelGiven : int { IGBT_MODEL_REALS(IGBT_GIVEN_ENUM) igbtModelGivenCount };
#undef IGBT_GIVEN_ENUM

#define IGBT_MODEL_FIELD(keyword, field, value, flags) double field;
struct IGBT_model {
  DEVmodel gen;
  IGBT_MODEL_REALS(IGBT_MODEL_FIELD)
  std::uint8_t given[igbtModelGivenCount];
  // Set by the temperature pass.
  double temperature; // K
  double dp;          // hole diffusivity, cm^2/s
  double b;           // mun / mup
  double nbEff;       // max(0.001 nb, nb)
  double tempMun, tempMup;
  double da;    // ambipolar diffusivity
  double bvcbo; // avalanche breakdown voltage
};
#undef IGBT_MODEL_FIELD

enum IgbtInstanceGiven : int {
  igbtGivenOff,
  igbtGivenMultiplier,
  igbtGivenAgd,
  igbtGivenArea,
  igbtGivenKp,
  igbtGivenTau,
  igbtGivenWb,
  igbtInstanceGivenCount
};

// Local node positions: the terminals, then the internal nodes.
enum IgbtNode : int { igbtC, igbtG, igbtE, igbtDrain, igbtEmitter, igbtQceb, igbtDvbcdt, igbtNodeCount };

// The branch voltages the static branches depend on, each V(p) - V(n).
enum IgbtVoltage : int { igbtVdv, igbtVq, igbtVae, igbtVeb, igbtVds, igbtVgs, igbtVoltageCount };
// The six static branches and the five charge branches.
inline constexpr int kIgbtStaticBranches = 6, kIgbtChargeBranches = 5;
inline constexpr int kIgbtCellCount = 35;

struct IGBT_instance {
  DEVinstance gen;
  std::int32_t nodes[igbtNodeCount];
  std::int32_t rhsRows[igbtNodeCount];
  std::uint8_t off;
  double agd, area, kp, tau, wb;
  std::uint8_t given[igbtInstanceGivenCount];
  // Written by the loads: each static branch's current and its derivatives
  // by the six branch voltages; each charge branch's conductance (0 in DC,
  // the capacitance after the small-signal refresh, ag0 times it in
  // transient) and current.
  double staticCurrent[kIgbtStaticBranches];
  double staticSlope[kIgbtStaticBranches][igbtVoltageCount];
  double chargeConductance[kIgbtChargeBranches];
  double chargeCurrent[kIgbtChargeBranches];
  // The named results of the last load.
  double vds, veb, vae, q, rb, vebDepl, vebDif, imos, irb, ibss, icss, iccer, ccer, imult;
  double IC, ICimag, IG, IGimag, IE, IEimag;
  // Set by the temperature pass: areas in cm^2, widths in cm.
  double tA, tAgd, tKp, tTau, tWb, isne, cgsT, coxdT, aMinusAgd, qbi, cbcjLim, qbcjLim, diffusionLength;
  Real80* elements[kIgbtCellCount];
  Quad* quadElements[kIgbtCellCount];
  std::uint8_t quadElementsBound;
  std::uint8_t acCurrentsValid, dcCurrentsValid;
  std::int32_t probeIC, probeIG, probeIE;
};

// The matrix cells in the order they are bound.
struct IgbtCell {
  int row, column;
};
extern const IgbtCell kIgbtCells[kIgbtCellCount];
// The cell index of (row, column) local nodes, -1 where none is bound.
int igbtCellIndex(int row, int column);

// Each static branch's nodes (current from `from` to `to`) and each branch
// voltage's nodes.
struct IgbtBranch {
  int from, to;
};
extern const IgbtBranch kIgbtStaticBranch[kIgbtStaticBranches];
extern const IgbtBranch kIgbtChargeBranch[kIgbtChargeBranches];
extern const IgbtBranch kIgbtVoltageNodes[igbtVoltageCount];
// The voltage each charge branch depends on, as a node pair.
extern const IgbtBranch kIgbtChargeVoltage[kIgbtChargeBranches];

// Device identifiers.
inline constexpr int kIgbtPower = 20001;
inline constexpr int kIgbtFirstResult = 20003; // "ICCER" .. "VAE" up to 20019
inline constexpr int kIgbtLastResult = 20019;
inline constexpr int kIgbtCurrentC = static_cast<int>(offsetof(IGBT_instance, IC));
inline constexpr int kIgbtCurrentG = static_cast<int>(offsetof(IGBT_instance, IG));
inline constexpr int kIgbtCurrentE = static_cast<int>(offsetof(IGBT_instance, IE));

// State slots: seven branch voltages, five current peaks, then five charges
// of three values each (two slots per value in the wide precisions).
inline constexpr int kIgbtStatePeak = 7, kIgbtStateCharge = 12;
inline constexpr int kIgbtDoubleStates = 27, kIgbtWideStates = 42;

inline IGBT_instance& igbtInstance(DEVinstance* instance) { return *reinterpret_cast<IGBT_instance*>(instance); }
inline const IGBT_instance& igbtInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const IGBT_instance*>(instance);
}
inline IGBT_model& igbtModel(DEVmodel* model) { return *reinterpret_cast<IGBT_model*>(model); }
inline const IGBT_model& igbtModel(const DEVmodel* model) { return *reinterpret_cast<const IGBT_model*>(model); }

extern SPICEdev Hefner_IGBT_dev;

// The DC terminal currents of the last load into C, G, E, before the
// instance multiplier.
void igbtDcTerminalCurrents(const IGBT_instance& d, double (&currents)[3]);

int IGBTsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int IGBTassignStates(Circuit* circuit, DEVinstance* instance, int* next);
int IGBTbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int IGBTtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
int IGBTconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int IGBTask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int IGBTprobeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void IGBTprobeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
int IGBTinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int IGBTinstLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int IGBTinstLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int IGBTacLoad(DEVmodel* models, Circuit* circuit);
