// The basic capacitor "Capacitor" (model type "cap_v1"): a capacitance with
// temperature and voltage coefficients, series resistance, initial condition
// and a pseudo-transient value. Plain instances go to the batched capacitor
// list; the others are loaded by the device, in double precision.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

// Given-flag bytes, one per settable row in table order.
enum CapacitorGiven : int {
  capGivenCapacitance,
  capGivenValue,
  capGivenC,
  capGivenTemp,
  capGivenTc1,
  capGivenValue1,
  capGivenTc2,
  capGivenValue2,
  capGivenCc,
  capGivenDtemp,
  capGivenM,
  capGivenBranch,
  capGivenNoinit,
  capGivenPtaVal,
  capGivenVc1,
  capGivenVc2,
  capGivenIc,
  capGivenEsr,
  capGivenCount
};

enum CapacitorFormEntry : int { capPP, capNN, capPN, capNP };
enum CapacitorBranchEntry : int { capPosBr, capNegBr, capBrPos, capBrNeg, capBrBr };

struct CAPinstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t branchNode; // the branch equation in branch form
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t branchRhs;
  double tempK;
  double capacitance;
  double tc1;
  double tc2;
  double cc; // incremental capacitance of the last load
  double dtemp;
  double m;
  double noinit;
  double ptaVal;
  double vc1;
  double vc2;
  double ic;
  double esr;
  std::uint8_t given[capGivenCount];
  double capTemp;
  std::int32_t batchHandle; // -1 when the device loads the instance
  Real80* cells[4];         // the capacitor form
  std::int32_t useBranch;
  Real80* branchCells[5]; // the branch form
};

enum CapacitorModelGiven : int {
  capModelGivenScale,
  capModelGivenTc1,
  capModelGivenTc2,
  capModelGivenVc1,
  capModelGivenVc2,
  capModelGivenTnom,
  capModelGivenTAbs,
  capModelGivenTRelGlobal,
  capModelGivenCount
};

struct CAPmodel {
  DEVmodel gen;
  double scale;
  double tc1;
  double tc2;
  double vc1;
  double vc2;
  double tnom; // degrees Celsius
  double tAbs;
  double tRelGlobal;
  std::uint8_t given[capModelGivenCount];
  std::uint8_t allBatched;
};

// The state slots of a loaded instance after its base.
enum CapacitorState : int {
  capStateCharge,
  capStateCurrent,
  capStateTrunc,
  capStateEsrConductance,
  capStateEsrCurrent
};

inline constexpr int kCapParamTemp = 20000;
inline constexpr int kCapParamIp = 20001;
inline constexpr int kCapParamPwr = 20002;
inline constexpr int kCapParamBranch = 20003;

inline CAPinstance& capInstance(DEVinstance* instance) { return *reinterpret_cast<CAPinstance*>(instance); }
inline CAPmodel& capModel(DEVmodel* model) { return *reinterpret_cast<CAPmodel*>(model); }

extern SPICEdev Capacitor_dev;

extern const IFparamInfo kCapacitorInstanceParms[];
extern const int kCapacitorInstanceParmCount;
extern const IFparamInfo kCapacitorModelParms[];
extern const int kCapacitorModelParmCount;
int CAPparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int CAPmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int CAPask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int CAPmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);

int CAPsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int CAPbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int CAPtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
int CAPinitialConditions(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray, const SPICEdev* device);

int CAPinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int CAPacLoad(DEVmodel* models, Circuit* circuit);
