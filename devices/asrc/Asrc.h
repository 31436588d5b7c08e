// The arbitrary (behavioural) source, letter B: its kinds, its registry of
// tracked quantities, its instance record and its operations. The value is an
// expression of node voltages and device currents, linearised at every
// Newton iteration.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "kernel/Precision.h"
#include "kernel/expr/EvalContext.h"
#include "kernel/device/SPICEdev.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class INPparseTree;

enum ASRCsourceKind : std::int32_t {
  ASRC_VOLTAGE = 0,
  ASRC_CURRENT = 2,
  ASRC_CHARGE = 3,
  ASRC_FLUX = 4,
};

// The values inside an expression (its built-in function calls) that the
// expression engine registers and updates, reported by the convergence test
// as internal nodes of the instance.
struct ConvSourceEntry {
  const char* name; // the circuit's stored copy of the text
  int key;
  double value;
  double delta;
};

class ASRCconvSources : public ExpressionProbeSink {
public:
  void registerProbe(Circuit* circuit, const char* name, std::int32_t key) override { registerSource(circuit, name, key); }
  void reportValue(Circuit* circuit, const char* name, std::int32_t key, double value) override {
    updateSource(circuit, name, key, value);
  }
  void registerSource(Circuit* circuit, const char* name, int key);
  void updateSource(Circuit* circuit, const char* name, int key, double value);
  int sourceCount() const { return static_cast<int>(entries.size()); }

  std::list<ConvSourceEntry> entries; // newest first
};

struct ASRCinstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t branch; // the voltage and flux kinds' branch equation; 0 until created
  YVector<std::int32_t> controlEquations; // per variable: the branch of a device current, else 0
  std::int32_t rhsPos;
  std::int32_t rhsNeg;
  std::int32_t rhsBranch;
  std::int32_t kind;
  INPparseTree* expression; // owned; the last expression parameter wins
  YVector<Real80*> elements; // the cells in binding order
  std::uint8_t quadBound;
  YVector<Quad*> quadElements;
  Real80* elemPosPos;
  Real80* elemPosNeg;
  Real80* elemNegPos;
  Real80* elemNegNeg;
  Quad* quadPosPos;
  Quad* quadPosNeg;
  Quad* quadNegPos;
  Quad* quadNegNeg;
  double lastValue; // after slew limit, scale and limits
  std::vector<double> savedDerivatives; // from the small-signal initialisation, for the AC load
  double outputCurrent;
  std::int32_t bufferFormat; // 0: the double buffers are the latest; 1: the 80-bit ones
  std::vector<double> values; // the controlling variables at the latest load
  std::vector<double> derivatives;
  std::vector<Real80> valuesExt;
  std::vector<Real80> derivativesExt;
  std::vector<Quad> valuesQuad;
  std::vector<Quad> derivativesQuad;
  double minValue;
  double maxValue;
  double maxSlew;
  double scale;
  double m;
  double tolOverride;
  bool minGiven;
  bool maxGiven;
  bool differentiator;
  bool integrator;
  bool noConv;
  bool scaleGiven;
  bool mGiven;
  std::int32_t groupId; // link group, 0 to 2^30 - 1
  YList<ASRCinstance*> linkedInstances; // most recent first
  ASRCconvSources convSources;
  std::vector<YString> parseMessages; // of the latest expression that did not parse
};

inline ASRCinstance& asrc(DEVinstance* instance) { return *reinterpret_cast<ASRCinstance*>(instance); }

// The group number an instance name draws.
std::int32_t ASRCnameGroup(const char* name);
// Links instance `a` with the instance of that name ("$linkinst").
void ASRClink(Circuit* circuit, DEVinstance* a, const char* name);
// The matrix column of controlling variable i: its node's equation, or the
// branch found for a device current; -1 for a variable that adds no cells.
int ASRCcolumn(const ASRCinstance& a, int i);
// Every matrix cell of the instance in binding order: with a constant
// expression the four branch cells of the voltage and flux kinds (a flux
// source's branch row would otherwise stay empty); per controlling variable
// the branch cells before the first and the variable's cell (voltage, flux)
// or its two cells (current, charge).
void ASRCforEachCell(const ASRCinstance& a, const std::function<void(int row, int column)>& cell);
// The kinds of the charge states (charge, flux, integrator), which integrate
// their value.
inline bool ASRCintegrates(const ASRCinstance& a) {
  return a.kind == ASRC_CHARGE || a.kind == ASRC_FLUX || a.integrator;
}
// The voltage and flux kinds own a branch equation.
inline bool ASRChasBranch(const ASRCinstance& a) { return a.kind == ASRC_VOLTAGE || a.kind == ASRC_FLUX; }

int ASRCparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int ASRCask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select);
int ASRCnewInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size);
void ASRCfreeInstance(Circuit* circuit, DEVinstance* instance);
int ASRCsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int ASRCbindMatrix(Circuit* circuit, DEVinstance* instance, int phase);
int ASRCfindBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel** modelArray);
int ASRCrenumberNodes(Circuit* circuit, DEVinstance* instance, const int* map);
int ASRCinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int ASRCinstLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int ASRCinstLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int ASRCacLoad(DEVmodel* models, Circuit* circuit);
void ASRCacCurrent(Circuit* circuit, DEVinstance* instance, double* real, double* imag);
int ASRCtrunc(DEVmodel* models, Circuit* circuit, TruncData* data);
int ASRCtruncExt(DEVmodel* models, Circuit* circuit, TruncData* data);
int ASRCtruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data);
int ASRCconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*);
int ASRCinternalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names);

struct AsrcDescriptor : SPICEdev {
  AsrcDescriptor();
};
extern AsrcDescriptor ASRC_dev;
