// The descriptor of a code model (a device descriptor plus its model
// functions) and the registration that a code model's static initialiser
// makes, which fills the descriptor with the shared code-model operations and
// adds it to the process-wide table that the code-model loader installs.
#pragma once

#include <cstdint>
#include <memory>

#include "codemodels/CodeModelRecords.h"
#include "kernel/device/MIFconnInfo.h"
#include "kernel/device/SPICEdev.h"

using CodeModelFunction = void (*)(Circuit* circuit, Mif_Private_t* call);
// Turns the text of a pointer-typed model parameter into the model's object;
// 0 on success.
using CodeModelParamConvert = int (*)(Circuit* circuit, MIFmodel* model, int id, const char* text, void** result);
using CodeModelAcceptHook = int (*)(Circuit* circuit, DEVmodel* models);
using CodeModelTimePointHook = int (*)(Circuit* circuit, DEVmodel* models, double time);

struct CML_SPICEdev : SPICEdev {
  int reserved() const override { return 1; }

  CodeModelFunction cmFunction = nullptr;
  CodeModelFunction cmFunctionExt = nullptr;
  CodeModelFunction cmFunctionQuad = nullptr;
  CodeModelParamConvert cmParamConvert = nullptr;
  CodeModelAcceptHook cmAcceptHook = nullptr;
  CodeModelTimePointHook cmTimePointHook = nullptr;
  std::int32_t outResIndex = -1;
  std::int32_t outResPosIndex = -1;
  std::int32_t outResNegIndex = -1;
  double weight = 0.0; // 0: the default load weight
};

// The code-model descriptor of a device descriptor, or null for other devices.
inline const CML_SPICEdev* codeModelOf(const SPICEdev* device) {
  return device && device->reserved() == 1 ? static_cast<const CML_SPICEdev*>(device) : nullptr;
}

// What registration allocates for a model: the instance-parameter table and
// the instance-variable information extended by "$multiplier".
struct CodeModelRegistration {
  std::unique_ptr<IFparamInfo[]> instanceParms;
  std::unique_ptr<MIFinstVarInfo[]> instVarInfo;
};

// Everything a code model hands over at registration.
struct CodeModelTables {
  CodeModelFunction function;
  CodeModelFunction functionExt;  // empty for purely event-driven models
  CodeModelFunction functionQuad; // empty for purely event-driven models
  CodeModelParamConvert paramConvert;
  const char* name;
  const char* description;
  int numInstanceParms;
  int numModelParms;
  int numConn;
  const IFparamInfo* instanceParms;
  const IFparamInfo* modelParms;
  const MIFconnInfo* conn;
  const MIFparamInfo* paramInfo;
  const MIFinstVarInfo* instVarInfo;
};

// Fills the descriptor from the tables and the shared operations and adds it
// to the code-model table; returns the registration object.
CodeModelRegistration& MIFregisterCodeModel(CodeModelRegistration& registration, CML_SPICEdev& device,
                                            const CodeModelTables& tables);

// One row of the code-model table.
struct CodeModelEntry {
  CML_SPICEdev* device;
  const char* typeName;
  int level;
  char letter;
};

inline constexpr int kCodeModelTableSize = 200;

// Appends a row; a full table drops it.
void MIFaddCodeModel(const CodeModelEntry& entry);
// The rows registered so far, in registration order.
int codeModelCount();
const CodeModelEntry& codeModelEntry(int index);
