// The level-2 resistor (model type "R" at level 2 without a version): a
// resistance from a value, an expression of circuit quantities, sheet
// resistance and geometry, or the model's resistance; a separate AC and noise
// resistance; a capacitance to ground split between its ends; temperature
// coefficients for both; thermal and flicker noise. Loads in all three
// precisions and in the incremental form. Records and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

class ResistanceExpression;

enum HspiceRes2Given : int {
  hr2GivenOff,
  hr2GivenMultiplier,
  hr2GivenAc,
  hr2GivenC,
  hr2GivenDtemp,
  hr2GivenL,
  hr2GivenM,
  hr2GivenR,
  hr2GivenScale,
  hr2GivenTc1,
  hr2GivenTc2,
  hr2GivenValue,
  hr2GivenValue1,
  hr2GivenValue2,
  hr2GivenW,
  hr2GivenCount
};

// The nine matrix entries in binding order (B the ground node).
enum HspiceResEntry : int { hrPN, hrNP, hrPB, hrBP, hrPP, hrBB, hrNB, hrBN, hrNN, hrEntryCount };

struct HspiceRes2instance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t bulkNode; // nothing sets it: ground
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t bulkRhs;
  std::uint8_t off;
  IFparamValue acParam; // a number or an expression text
  double c;
  double dtemp;
  double l;
  double m;
  IFparamValue rParam;
  double scale;
  double tc1;
  double tc2;
  IFparamValue valueParam;
  double value1;
  double value2;
  double w;
  std::uint8_t given[hr2GivenCount];
  double stampConductance; // of the last load
  double current;          // stampConductance (V(P) - V(N)) of the last load
  // The resistor's own current P to N at the last load's voltage, before M:
  // the expression's current, else dcConductance (V(P) - V(N)). The
  // small-signal set-up stamps the AC conductance, which leaves it alone.
  double dcCurrent;
  double capP;
  double capCurrentP;
  double capN;
  double capCurrentN;
  double currentP[2];
  double currentN[2];
  double temperature;
  double effWidth;
  double effLength;
  double resistance;
  double acResistance;
  double dcConductance;
  double acConductance;
  double noiseConductance;
  double capacitance;
  Real80* cells[hrEntryCount];
  Quad* quadCells[hrEntryCount];
  std::uint8_t quadBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t acMode; // 0 the AC resistance, 1 the AC expression's value, 2 the expression's derivatives
  ResistanceExpression* dcExpression; // owned
  ResistanceExpression* acExpression; // owned
  double expressionCurrent;
};

enum HspiceRes2ModelGiven : int {
  hr2mAcresmod,
  hr2mAf,
  hr2mBulk,
  hr2mCap,
  hr2mCapsw,
  hr2mCox,
  hr2mCratio,
  hr2mDi,
  hr2mDl,
  hr2mDlr,
  hr2mDw,
  hr2mEf,
  hr2mKf,
  hr2mLf,
  hr2mMl,
  hr2mMw,
  hr2mNoise,
  hr2mRac,
  hr2mRes,
  hr2mRsh,
  hr2mShrink,
  hr2mTc1c,
  hr2mTc1r,
  hr2mTc2c,
  hr2mTc2r,
  hr2mThick,
  hr2mTref,
  hr2mWf,
  hr2ModelGivenCount
};

struct HspiceRes2model {
  DEVmodel gen;
  double acresmod;
  double af;
  const char* bulk; // stored and readable; the bulk is ground
  double cap;
  double capsw;
  double cox;
  double cratio;
  double di;
  double dl;
  double dlr;
  double dw;
  double ef;
  double kf;
  double lf;
  double ml;
  double mw;
  double noise;
  double rac;
  double res;
  double rsh;
  double shrink;
  double tc1c;
  double tc1r;
  double tc2c;
  double tc2r;
  double thick;
  double tref; // kelvin
  double wf;
  std::uint8_t given[hr2ModelGivenCount];
};

inline constexpr int kHr2Off = 20000;
inline constexpr int kHr2Power = 20001;
inline constexpr int kHr2Multiplier = 20002;
inline constexpr int kHr2Ac = 20003;
inline constexpr int kHr2R = 20004;
inline constexpr int kHr2Value = 20005;
inline constexpr int kHr2Cap2 = 20006;
inline constexpr int kHr2Cap1 = 20007;
inline constexpr int kHr2ResAc = 20008;
inline constexpr int kHr2Res = 20009;
inline constexpr int kHr2Bulk = 20000;
inline constexpr int kHr2CurrentP = static_cast<int>(offsetof(HspiceRes2instance, currentP));
inline constexpr int kHr2CurrentN = static_cast<int>(offsetof(HspiceRes2instance, currentN));

inline HspiceRes2instance& hr2Instance(DEVinstance* instance) {
  return *reinterpret_cast<HspiceRes2instance*>(instance);
}
inline HspiceRes2model& hr2Model(DEVmodel* model) { return *reinterpret_cast<HspiceRes2model*>(model); }

extern SPICEdev HspiceRes2_dev;

int HR2newInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size);
void HR2freeInstance(Circuit* circuit, DEVinstance* instance);
int HR2param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int HR2modParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int HR2modAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);
int HR2ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int HR2setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int HR2assignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int HR2bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int HR2temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
int HspiceRes2_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int HspiceRes2_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int HspiceRes2_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int HR2acLoad(DEVmodel* models, Circuit* circuit);
int HR2noise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
