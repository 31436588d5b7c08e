// The lossy transmission line (letter O, model type "ltra"): a two-port of
// per-length R, L, G, C and a length, in one of four supported cases (LC,
// RLC, RC, RG). Each port owns a branch equation; in transient the LC, RLC
// and RC lines relate the present port quantities to their whole past
// through convolutions with three kernels. Records, codes and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/BaseDeviceData.h"
#include "kernel/device/SPICEdev.h"
#include "platform/support/YVector.h"

// The line cases; 0 for none (or rejected).
enum LtraLineCase : std::int32_t { ltraRlc = 37, ltraRc = 38, ltraRg = 39, ltraLc = 40, ltraRl = 41 };

// The codes the flag parameters store: their identifier minus 20000.
enum LtraFlagCode : std::int32_t {
  ltraFullControl = 26,
  ltraHalfControl = 27,
  ltraNoControl = 28,
  ltraStepLimit = 32,
  ltraNoStepLimit = 33,
  ltraLinInterp = 34,
  ltraQuadInterp = 35,
  ltraMixedInterp = 36,
  ltraTruncNr = 46,
  ltraTruncDontCut = 47,
};
inline constexpr int kLtraFlagBase = 20000;
inline constexpr int kLtraParamLtra = 20000;

// Model given bytes in table order.
enum LtraModelGiven : int {
  ltraGivenNoControl,
  ltraGivenFullControl,
  ltraGivenHalfControl,
  ltraGivenStepLimit,
  ltraGivenNoStepLimit,
  ltraGivenLinInterp,
  ltraGivenQuadInterp,
  ltraGivenMixedInterp,
  ltraGivenTruncNr,
  ltraGivenTruncDontCut,
  ltraGivenLtra,
  ltraGivenR,
  ltraGivenL,
  ltraGivenG,
  ltraGivenC,
  ltraGivenLen,
  ltraGivenRel,
  ltraGivenAbs,
  ltraGivenCompactRel,
  ltraGivenCompactAbs,
  ltraModelGivenCount
};

// The coefficients of the three convolution kernels at the stored time points.
struct LtraKernelLists {
  YVector<double> h1;
  YVector<double> h2;
  YVector<double> h3;
};

struct LTRAmodel {
  DEVmodel gen;
  double h1First;
  double h2First;
  double h3First;
  LtraKernelLists* coeffs; // owned
  std::int32_t coeffListSize;
  double r;
  double l;
  double g;
  double c;
  double len;
  double rel;
  double abs;
  double compactrel;
  double compactabs;
  std::uint8_t given[ltraModelGivenCount];
  std::int32_t controlMode;
  std::int32_t stepLimitMode;
  std::int32_t interpMode;
  std::int32_t truncNr;
  std::int32_t truncDontCut;
  double td;
  double z0;
  double y0;
  double alpha;
  double beta;
  double attenuation;
  double cOverR;
  double rcLenSq;
  double h1Integral;
  double h2Integral;
  double h3Integral;
  double coshTerm;
  double seriesTerm;
  double shuntTerm;
  double maxSafeStep;
  double chopReltol;
  std::int32_t auxIndex;
  std::int32_t lineCase;
  double quadWeights[3];
  double linWeights[2];
  std::int32_t delayIndex;
  std::int32_t delayPast;
};

// The port quantities at the stored time points.
struct LtraPortHistory {
  YVector<double> v1;
  YVector<double> i1;
  YVector<double> v2;
  YVector<double> i2;
};

enum LtraInstanceGiven : int { ltraGivenV1, ltraGivenV2, ltraGivenI1, ltraGivenI2, ltraGivenIc, ltraInstanceGivenCount };

// The matrix entries in binding order.
enum LtraEntry : int {
  ltraB1P1,
  ltraB1N1,
  ltraB1P2,
  ltraB1N2,
  ltraB1B1,
  ltraB1B2,
  ltraB2P1,
  ltraB2N1,
  ltraB2P2,
  ltraB2N2,
  ltraB2B1,
  ltraB2B2,
  ltraP1B1,
  ltraN1B1,
  ltraP2B2,
  ltraN2B2,
  ltraP1P1,
  ltraN1N1,
  ltraP2P2,
  ltraN2N2,
  ltraEntryCount
};

struct LTRAinstance {
  DEVinstance gen;
  std::int32_t p1;
  std::int32_t n1;
  std::int32_t p2;
  std::int32_t n2;
  std::int32_t branch1;
  std::int32_t branch2;
  double input1;
  double input2;
  LtraPortHistory* history; // owned
  std::int32_t historySize;
  double v1;
  double v2;
  double i1;
  double i2;
  std::uint8_t given[ltraInstanceGivenCount];
  Real80* cells[ltraEntryCount];
};

// The accepted time points of a circuit, shared by all its lossy lines.
class LtraTimePoints : public BaseDeviceData {
public:
  static constexpr int kIncrement = 2048;
  LtraTimePoints() : times(kIncrement) {}
  std::int32_t increment = kIncrement;
  std::int32_t capacity = kIncrement;
  std::int32_t lastIndex = -1;
  YVector<double> times;
};

inline constexpr int kLtraParamIc = 20000;
inline constexpr int kLtraParamPosNode1 = 20001;
inline constexpr int kLtraParamNegNode1 = 20002;
inline constexpr int kLtraParamPosNode2 = 20003;
inline constexpr int kLtraParamNegNode2 = 20004;
inline constexpr int kLtraParamIp1 = 20005;
inline constexpr int kLtraParamIn1 = 20006;
inline constexpr int kLtraParamIp2 = 20007;
inline constexpr int kLtraParamIn2 = 20008;

inline LTRAinstance& ltraInstance(DEVinstance* instance) { return *reinterpret_cast<LTRAinstance*>(instance); }
inline LTRAmodel& ltraModel(DEVmodel* model) { return *reinterpret_cast<LTRAmodel*>(model); }
inline const LTRAmodel& ltraModel(const DEVmodel* model) { return *reinterpret_cast<const LTRAmodel*>(model); }

// The circuit's time points of the lossy lines; null before the type's data exists.
LtraTimePoints* ltraTimePoints(Circuit* circuit, int typeIndex);
// The load's DC form: operating points, sweeps, the transient's operating
// point and the pseudo-transient start-up (unless "ptaAcTra"), and RG lines.
bool ltraUsesDcForm(const Circuit* circuit, const LTRAmodel& model);

extern SPICEdev LTRA_dev;

int LTRAnewModel(Circuit* circuit, int typeIndex, const char* name, DEVmodel** out, int* size, const char** error);
void LTRAfreeModel(Circuit* circuit, DEVmodel* model);
int LTRAnewInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size);
void LTRAfreeInstance(Circuit* circuit, DEVinstance* instance);
int LTRAcreateTypeData(Circuit* circuit, int typeIndex);
void LTRAdestroyTypeData(Circuit* circuit, int typeIndex, const SPICEdev* device);

int LTRAparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int LTRAmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int LTRAask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int LTRAmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);

int LTRAsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int LTRAbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int LTRAtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);

int LTRAresetHistory(Circuit* circuit, DEVmodel* models, bool pseudoTransient);
int LTRAgroupLoad(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray);
int LTRAinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int LTRAacLoad(DEVmodel* models, Circuit* circuit);
int LTRAaccept(Circuit* circuit, DEVmodel* models, bool finalPoint, DEVmodel** modelArray);
int LTRAtrunc(DEVmodel* models, Circuit* circuit, TruncData* data);

// The model work of one load pass: kernel coefficients, interpolation
// weights and RG constants; 7 for an unsupported line.
int ltraModelPreload(Circuit* circuit, LTRAmodel& model);
// The error estimate of one instance's convolutions as if the present step
// ended at `time`.
double ltraLocalError(Circuit* circuit, const LTRAmodel& model, const LTRAinstance& instance, double time);
