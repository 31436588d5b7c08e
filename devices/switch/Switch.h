// The voltage-controlled switch (letter S, model types "VSWITCH" and "SW"):
// the conductance between P and N follows the control voltage V(CP) - V(CN)
// either through on/off thresholds with one of three laws, or through a
// threshold with hysteresis, delays and ramps. Records and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Model given bytes, one per parameter in table order.
enum SwitchModelGiven : int {
  swGivenGin,
  swGivenLimit,
  swGivenMode,
  swGivenRoff,
  swGivenRon,
  swGivenTd,
  swGivenTdOff,
  swGivenTdOn,
  swGivenTimetol,
  swGivenToff,
  swGivenTon,
  swGivenVh,
  swGivenVoff,
  swGivenVon,
  swGivenVt,
  swModelGivenCount
};

struct SwitchModel {
  DEVmodel gen;
  double gin;
  double limit;
  double mode;
  double roff;
  double ron;
  double td;
  double tdOff;
  double tdOn;
  double timetol;
  double toff;
  double ton;
  double vh;
  double voff;
  double von;
  double vt;
  std::uint8_t given[swModelGivenCount];
  // Set by the temperature pass.
  double gOn;
  double gOff;
  double gIn;
  double logMid;  // -ln(sqrt(gOn gOff))
  double logSpan; // ln(gOff / gOn)
};

enum SwitchInstanceGiven : int { swGivenOff, swGivenMultiplier, swGivenIc, swGivenM, swInstanceGivenCount };

// Matrix entries in binding order; the last four only with a control conductance.
enum SwitchEntry : int {
  swNN,
  swPN,
  swNP,
  swPP,
  swNCn,
  swPCn,
  swNCp,
  swPCp,
  swCnCn,
  swCpCn,
  swCnCp,
  swCpCp,
  swEntryCount
};
inline constexpr int kSwitchEntriesWithoutControl = swCnCn;

struct SwitchInstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t ctrlPosNode;
  std::int32_t ctrlNegNode;
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t ctrlPosRhs;
  std::int32_t ctrlNegRhs;
  std::uint8_t off;
  double ic;
  double m;
  std::uint8_t given[swInstanceGivenCount];
  // Results of the last load (before M).
  double conductance;      // m G
  double transconductance; // m dG/dVc Vd
  double current;          // m G Vd
  double controlConductance;
  double controlCurrent;
  // The hysteresis law's state x at the last load that was not a small-signal
  // set-up: the state of the point just solved, operating point or time point.
  double position;
  // Cached readback currents (real, imaginary).
  double currentP[2];
  double currentN[2];
  double currentCP[2];
  double currentCN[2];
  Real80* cells[swEntryCount];
  Quad* quadCells[swEntryCount];
  std::uint8_t quadBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t probeIndexP;
  std::int32_t probeIndexN;
  std::int32_t probeIndexCP;
  std::int32_t probeIndexCN;
};

inline constexpr int kSwitchParamPower = 20001;
inline constexpr int kSwitchCurrentP = static_cast<int>(offsetof(SwitchInstance, currentP));
inline constexpr int kSwitchCurrentN = static_cast<int>(offsetof(SwitchInstance, currentN));
inline constexpr int kSwitchCurrentCP = static_cast<int>(offsetof(SwitchInstance, currentCP));
inline constexpr int kSwitchCurrentCN = static_cast<int>(offsetof(SwitchInstance, currentCN));

// State slots after the instance's base, eight doubles in every precision.
enum SwitchState : int {
  swStateVd,             // Vd of the last load
  swStateVc,             // Vc of the last load
  swStateLargestCurrent, // of the convergence test
  swStateEventTime,      // start of the present ramp (after its delay); -1e100 for none
  swStateCarried,        // carried from point to point
  swStateOverdrive,      // Vc - vt of the last load
  swStateLoadTime,       // circuit time of the last load
  swStateFlags,          // the on/off byte and the initialised byte
  swStateCount
};

inline SwitchInstance& switchInstance(DEVinstance* instance) { return *reinterpret_cast<SwitchInstance*>(instance); }
inline const SwitchInstance& switchInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const SwitchInstance*>(instance);
}
inline SwitchModel& switchModel(DEVmodel* model) { return *reinterpret_cast<SwitchModel*>(model); }
inline const SwitchModel& switchModel(const DEVmodel* model) { return *reinterpret_cast<const SwitchModel*>(model); }

// The control conductance loads CP-CN when "gin" is given or the option
// "pspiceGmin" is on.
bool switchControlActive(const Circuit* circuit, const SwitchModel& model);

extern SPICEdev Switch_DC_dev;
extern const IFparamInfo kSwitchInstanceParms[];
extern const int kSwitchInstanceParmCount;
extern const IFparamInfo kSwitchModelParms[];
extern const int kSwitchModelParmCount;

int SWITCHsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int SWITCHassignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int SWITCHbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int SWITCHtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
void SWITCHmodelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);

int Switch_DC_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int Switch_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int Switch_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int SWITCHask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int SWITCHacLoad(DEVmodel* models, Circuit* circuit);
int SWITCHnoise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
int SWITCHconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit* unused);
int SWITCHinternalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names);
int SWITCHprobeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void SWITCHprobeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
