// Registration of code models: the descriptor filled with the shared
// operations, "$multiplier" appended for purely analogue models, the
// process-wide table, and the loader that installs its rows.
#include <strings.h>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelOperations.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "kernel/device/ModelTypeEntry.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"
#include "platform/support/AutoFunc.h"

namespace {

// Collects code models in one process-wide table and later installs them as device types.
// MIFregisterCodeModel fills a descriptor from a model's static tables, attaches the shared
// operations and adds a row that points at the descriptor. The loader's install then walks the
// rows in the order they were added, so a model has to be registered before that walk to be seen
// by it. Rows and descriptors hold plain pointers, so the descriptor, the static tables and the
// registration object must outlive their use.
struct CodeModelTable {
  CodeModelEntry rows[kCodeModelTableSize];
  int count = 0;
};

// Filled during static initialisation, in the order of the initialisers.
CodeModelTable& codeModelTable() {
  // A function-local static is built on first use, so a static initialiser in another source file
  // can register a model whatever order the initialisers run in.
  static CodeModelTable table;
  return table;
}

// Looks at the types a connection permits, not at those a netlist picks: one event type on one
// connection is enough to keep "$multiplier" away.
bool allowsEventPorts(const MIFconnInfo* connections, int count) {
  for (int c = 0; c < count; ++c)
    for (int t = 0; t < connections[c].numAllowedTypes; ++t)
      if (mifIsEventType(connections[c].allowedTypes[t]))
        return true;
  return false;
}

// The identifier of the last model parameter of that name; -1 for none.
int lastModelParamId(const IFparamInfo* table, int count, const char* name) {
  // Walks from count - 1 down to 0, so the later of two equal names wins, and a count of 0 skips
  // the loop. Case is ignored, and rows without a keyword are passed over before the comparison.
  for (int i = count; i-- > 0;)
    if (table[i].keyword && strcasecmp(table[i].keyword, name) == 0)
      return table[i].id;
  return -1;
}

void fillOperations(CML_SPICEdev& d) {
  d.DEVparam = MIFparam;
  d.DEVmodParam = MIFmParam;
  d.DEVask = MIFask;
  d.DEVmodAsk = MIFmAsk;
  d.DEVsetup = MIFsetup;
  d.DEVbindMatrix = MIFbindMatrix;
  d.DEVterminalInfo = MIFterminalInfo;
  d.DEVportInfo = MIFportList;
  d.DEVgetTerminalNode = MIFgetTerminalNode;
  d.DEVrenumberNodes = MIFrenumberNodes;
  d.DEVgroupLoad = MIFgroupLoad;
  d.DEVinstLoad = MIFinstLoad;
  d.DEVinstLoadExt = MIFinstLoadExt;
  d.DEVinstLoadQuad = MIFinstLoadQuad;
  d.DEVacLoad = MIFacLoad;
  d.DEVaccept = MIFaccept;
  d.DEVnewTimePoint = MIFnewTimePoint;
  d.DEVtrunc = MIFtrunc;
  d.DEVtruncExt = MIFtruncExt;
  d.DEVtruncQuad = MIFtruncQuad;
  d.DEVconvTestPlain = MIFconvTest;
  d.DEVweight = MIFweight;
  d.DEVcreateTypeData = MIFcreateTypeData;
  d.DEVdestroyTypeData = MIFdestroyTypeData;
  d.DEVnewModel = MIFnewModel;
  d.DEVfreeModel = MIFfreeModel;
  d.DEVnewInstance = MIFnewInstance;
  d.DEVfreeInstance = MIFfreeInstance;
  d.DEVadvancedIteration = linearDeviceAdvancedIteration;
}

} // namespace

// Fills the descriptor completely before publishing it, and returns the registration it was given.
// The registration only receives arrays when "$multiplier" is added; otherwise the descriptor
// points straight at the model's own tables.
CodeModelRegistration& MIFregisterCodeModel(CodeModelRegistration& registration, CML_SPICEdev& d,
                                            const CodeModelTables& t) {
  int numInstanceParms = t.numInstanceParms;
  const IFparamInfo* instanceParms = t.instanceParms;
  const MIFinstVarInfo* instVarInfo = t.instVarInfo;
  if (!allowsEventPorts(t.conn, t.numConn)) {
    // The model's tables are constant and cannot grow, so they are copied into arrays with room
    // for one more row.
    registration.instanceParms = std::make_unique<IFparamInfo[]>(static_cast<std::size_t>(numInstanceParms) + 1);
    registration.instVarInfo = std::make_unique<MIFinstVarInfo[]>(static_cast<std::size_t>(numInstanceParms) + 1);
    for (int i = 0; i < numInstanceParms; ++i) {
      registration.instanceParms[i] = t.instanceParms[i];
      registration.instVarInfo[i] = t.instVarInfo[i];
    }
    // The identifier is the sum of both parameter counts, taken before the increment below: 2
    // instance and 5 model parameters give 7, which is free when the others are numbered 0 to 6.
    registration.instanceParms[numInstanceParms] =
        IFparamInfo{"$multiplier", numInstanceParms + t.numModelParms, 0x213004, "PT_NONE",
                    IFparamDefault::ofReal(1.0), -1, 0.0, 0.0, ""};
    // The row has the same index in both arrays, which keeps parameter i and instance variable i
    // in step.
    registration.instVarInfo[numInstanceParms] = MIFinstVarInfo{"$multiplier", "Multiplier", MIF_REAL, 0};
    ++numInstanceParms;
    instanceParms = registration.instanceParms.get();
    instVarInfo = registration.instVarInfo.get();
  }

  d.name = t.name;
  d.description = t.description;
  d.numInstanceParms = numInstanceParms;
  d.instanceParms = instanceParms;
  d.numModelParms = t.numModelParms;
  d.modelParms = t.modelParms;
  d.numConn = t.numConn;
  d.conn = t.conn;
  d.numParam = t.numModelParms;
  d.param = t.paramInfo;
  // Each instance parameter has its instance variable, so this count includes the added row too.
  d.numInstVar = numInstanceParms;
  d.instVar = instVarInfo;
  fillOperations(d);
  d.instSize = sizeof(MIFinstance);
  d.modelSize = sizeof(MIFmodel);
  d.privateSize = sizeof(MIFport);
  d.cmFunction = t.function;
  d.cmFunctionExt = t.functionExt;
  d.cmFunctionQuad = t.functionQuad;
  d.cmParamConvert = t.paramConvert;
  // These three are parameter identifiers rather than row positions, and -1 for a model without
  // that parameter.
  d.outResIndex = lastModelParamId(t.modelParms, t.numModelParms, "out_res");
  d.outResNegIndex = lastModelParamId(t.modelParms, t.numModelParms, "out_res_neg");
  d.outResPosIndex = lastModelParamId(t.modelParms, t.numModelParms, "out_res_pos");
  MIFaddCodeModel(CodeModelEntry{&d, d.name, 0, '\0'});
  return registration;
}

void MIFaddCodeModel(const CodeModelEntry& entry) {
  CodeModelTable& table = codeModelTable();
  // The bound keeps count within the fixed array; once it is full, further entries are left out.
  if (table.count >= kCodeModelTableSize)
    return;
  table.rows[table.count++] = entry;
}

int codeModelCount() { return codeModelTable().count; }

// The index is not checked: callers keep it from 0 to codeModelCount() - 1, as the loader does.
const CodeModelEntry& codeModelEntry(int index) { return codeModelTable().rows[index]; }

namespace {

// Installs every registered code model under its name, then runs the hook
// list through which other code may adjust an installed descriptor.
class DeviceLoader_MIF : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    for (int i = 0; i < codeModelCount(); ++i) {
      const CodeModelEntry& row = codeModelEntry(i);
      ModelTypeEntry types(nullptr, row.typeName, row.level, row.letter, nullptr, nullptr, 0, 0);
      installer.installDevice(row.device, &types);
      // The hook runs straight after its own device is installed, before the next row is handled.
      executeAutoFunction("LoadXSpiceDevice", row.device);
    }
  }
};

DeviceLoader_MIF loader_MIF;

} // namespace
