// The level-2 resistor of model version 8.0 (model type "r" at level 2 with
// VERSION=8.0): the electrical model of the current level-2 resistor with
// the number of parallel copies inside its resistance, a bulk node named by
// the model, and one load in double precision on the 80-bit cells, which
// every precision uses. Records and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"
#include "devices/resistors/HspiceRes2.h"

class ResistanceExpression;

// Indexes of the given[] flags in the instance. New entries go before hrGivenCount, which sizes
// that array, now 14 bytes. hrGivenUnused holds a place without a field of its own.
enum HspiceResGiven : int {
  hrGivenOff,
  hrGivenAc,
  hrGivenC,
  hrGivenDtemp,
  hrGivenL,
  hrGivenM,
  hrGivenUnused,
  hrGivenScale,
  hrGivenTc1,
  hrGivenTc2,
  hrGivenR,
  hrGivenValue1,
  hrGivenValue2,
  hrGivenW,
  hrGivenCount
};

// gen must stay the first member, because hrInstance() turns a DEVinstance pointer into this type
// by a bare cast.
struct HspiceResinstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t bulkNode; // the model's "bulk" node, else ground
  std::int32_t posRhs;
  std::int32_t negRhs;
  std::int32_t bulkRhs;
  std::uint8_t off;
  double acValue;
  double c;
  double dtemp;
  double l;
  double m;
  double rValue;
  double scale;
  double tc1;
  double tc2;
  double value1;
  double value2;
  double w;
  std::uint8_t given[hrGivenCount];
  // kHrCurrentP and kHrCurrentN below are the byte offsets of these two arrays, so moving the
  // arrays changes those constants.
  double currentP[2];
  double currentN[2];
  double capP;
  double capCurrentP;
  double capN;
  double capCurrentN;
  double temperature;
  double resistance;
  double acResistance;
  double capacitance;
  double effLength;
  double effWidth;
  std::int32_t acMode;
  // Indexed by HspiceResEntry, which comes from HspiceRes2.h. There are no Quad cells beside
  // these, unlike in HspiceRes2instance.
  Real80* cells[hrEntryCount];
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  // A raw owning pointer: a plain copy of the whole struct would leave two owners of one
  // expression.
  ResistanceExpression* dcExpression; // owned
  ResistanceExpression* acExpression; // owned
  const char* rText;                  // interned
  const char* acText;                 // interned
  double current;
  double noiseConductance;
  std::uint8_t noiseConductanceValid;
};

// The order differs from HspiceRes2ModelGiven: index 0 is the bulk here and acresmod there, and
// hrmNoiseresmod has no partner in that list. Flags must not be passed from one model type to the
// other by index.
enum HspiceResModelGiven : int {
  hrmBulk,
  hrmCap,
  hrmCapsw,
  hrmCox,
  hrmCratio,
  hrmDi,
  hrmDl,
  hrmDlr,
  hrmDw,
  hrmMl,
  hrmMw,
  hrmNoise,
  hrmRac,
  hrmRes,
  hrmRsh,
  hrmShrink,
  hrmTc1c,
  hrmTc1r,
  hrmTc2c,
  hrmTc2r,
  hrmThick,
  hrmTref,
  hrmKf,
  hrmAf,
  hrmLf,
  hrmWf,
  hrmEf,
  hrmAcresmod,
  hrmNoiseresmod,
  hrModelGivenCount
};

struct HspiceResmodel {
  DEVmodel gen;
  const char* bulk; // interned node name, or null
  double cap;
  double capsw;
  double cox;
  double cratio;
  double di;
  double dl;
  double dlr;
  double dw;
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
  // HspiceRes2model keeps its tref in kelvin, so a value carried between the two needs 273.15
  // added or taken away.
  double tref; // degrees Celsius
  double kf;
  double af;
  double lf;
  double wf;
  double ef;
  double acresmod;
  double noiseresmod;
  std::uint8_t given[hrModelGivenCount];
};

// These numbers do not match the kHr2 ones: 20003 is kHrResAc here but kHr2Ac there.
inline constexpr int kHrOff = 20000;
inline constexpr int kHrCap2 = 20001;
inline constexpr int kHrCap1 = 20002;
inline constexpr int kHrResAc = 20003;
inline constexpr int kHrRes = 20004;
inline constexpr int kHrR = 20005;
inline constexpr int kHrAc = 20006;
// The same number as kHrOff. An id therefore has a meaning only together with the table it is
// looked up in, instance or model.
inline constexpr int kHrBulk = 20000;
inline constexpr int kHrCurrentP = static_cast<int>(offsetof(HspiceResinstance, currentP));
inline constexpr int kHrCurrentN = static_cast<int>(offsetof(HspiceResinstance, currentN));

// The cast checks nothing: the caller must know that the pointer belongs to this device, or fields
// are read from the wrong places.
inline HspiceResinstance& hrInstance(DEVinstance* instance) { return *reinterpret_cast<HspiceResinstance*>(instance); }
inline HspiceResmodel& hrModel(DEVmodel* model) { return *reinterpret_cast<HspiceResmodel*>(model); }

extern SPICEdev HspiceRes_dev;

int HRparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int HRmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int HRmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);
int HRask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int HRsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int HRbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int HRtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
// Takes a single instance, while the temperature, AC and noise functions are handed the models.
int HRinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int HRacLoad(DEVmodel* models, Circuit* circuit);
int HRnoise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double* total);
void HRfreeInstance(Circuit* circuit, DEVinstance* instance);
void HRweight(Circuit* circuit, DEVinstance* instance, double* weight);
