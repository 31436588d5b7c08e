// The shared operations that registration puts into every code-model
// descriptor, and the per-circuit data of a code-model device type.
#pragma once

#include <vector>

#include "codemodels/CodeModelRecords.h"
#include "kernel/device/BaseDeviceData.h"
#include "kernel/device/SPICEdev.h"

struct TruncData;
struct CML_SPICEdev;

// One call record per load thread, and the analysis of the present load pass.
class MIFdeviceData : public BaseDeviceData {
public:
  MIFdeviceData();
  // The call record of a load thread, grown with zeroed records on demand.
  Mif_Private_t& record(int thread);
  int analysisType = MIF_DC;

private:
  std::vector<Mif_Private_t> records_;
};

// Records (creation and release).
int MIFnewInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size);
void MIFfreeInstance(Circuit* circuit, DEVinstance* instance);
int MIFnewModel(Circuit* circuit, int typeIndex, const char* name, DEVmodel** out, int* size, const char** error);
void MIFfreeModel(Circuit* circuit, DEVmodel* model);
int MIFcreateTypeData(Circuit* circuit, int typeIndex);
void MIFdestroyTypeData(Circuit* circuit, int typeIndex, const SPICEdev* device);
MIFdeviceData* mifDeviceData(Circuit* circuit, int typeIndex);

// Parameters.
int MIFparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int MIFmParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int MIFask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int MIFmAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);
// Fills the defaults of the model's parameters that were not given; 7 for a
// value type the records do not know, and (reported) for a parameter that
// has no default and may not be left out.
int MIFfillDefaults(Circuit* circuit, const CML_SPICEdev& device, MIFmodel& model);

// Setup, binding and terminals.
int MIFsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int MIFbindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int MIFrenumberNodes(Circuit* circuit, DEVinstance* instance, const int* map);
void MIFportList(Circuit* circuit, DEVinstance* instance, int* count, const MIFportInfo** ports);
int MIFgetTerminalNode(Circuit* circuit, DEVinstance* instance, int terminal, int* node);
int MIFterminalInfo(Circuit* circuit, DEVinstance* instance, int* count, const IFterminalInfo** table);
// The controlled-source form of an input and an output port type: 0 voltage
// controls voltage, 1 voltage controls current, 2 current controls voltage,
// 3 current controls current, -1 none.
int MIFcontrolSourceType(int inputType, int outputType);

// Loads.
int MIFgroupLoad(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray);
int MIFinstLoad(Circuit* circuit, DEVinstance* instance, int thread, const SPICEdev* device);
int MIFinstLoadExt(Circuit* circuit, DEVinstance* instance, int thread, const SPICEdev* device);
int MIFinstLoadQuad(Circuit* circuit, DEVinstance* instance, int thread, const SPICEdev* device);
int MIFacLoad(DEVmodel* models, Circuit* circuit);

// Time-step services.
int MIFsetBreak(Circuit* circuit, MIFinstance* instance, bool now, double time, const struct BreakSpec* spec);
int MIFaccept(Circuit* circuit, DEVmodel* models, bool flag, DEVmodel** modelArray);
int MIFnewTimePoint(Circuit* circuit, DEVmodel* models, double time, int typeIndex);
int MIFtrunc(DEVmodel* models, Circuit* circuit, TruncData* data);
int MIFtruncExt(DEVmodel* models, Circuit* circuit, TruncData* data);
int MIFtruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data);
int MIFconvTest(DEVmodel* models, Circuit* circuit, bool report, Circuit*);
void MIFweight(Circuit* circuit, DEVinstance* instance, double* weight);
