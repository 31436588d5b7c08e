// The plug-in's side of the host service table: its private copy, which the
// one export fills, and the forwarders through which model code calls the
// host. Each forwarder takes the arguments of its table entry and returns the
// entry's result unchanged.
#pragma once

#include "devices/hostif/ExtdevDllInterface.h"
#include "platform/support/PrintfArg.h"

// The plug-in's copy of the table; every entry null until the host has called
// the export.
const ExtdevDllInterface& pluginHostTable();

// Optional entries: nothing happens when the host left them null.
void devif_ReportConvFail(Circuit* circuit, DEVinstanceExt* ext, const double* values, int code);
int devif_ReportConvDetail(Circuit* circuit, DEVinstanceExt* ext, YList<ConvTraceEntry>* list, const double* values,
                           int offset);

const char* devif_InternString(Circuit* circuit, const char* text);
void devif_Error(Circuit* circuit, const char* format, PrintfArg a1, PrintfArg a2, PrintfArg a3, PrintfArg a4,
                 PrintfArg a5);
int devif_GetInstanceField(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance);
int devif_GetModelField(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model);
int devif_DefaultInstanceFields(Circuit* circuit, DEVinstance* instance);
int devif_SetInstanceField(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance);
int devif_DefaultModelFields(Circuit* circuit, DEVmodel* model);
int devif_SetModelField(Circuit* circuit, int id, const IFparamValue* value, DEVmodel* model);
int devif_Trunc(DEVmodel* models, Circuit* circuit, TruncData* data);
int devif_TruncExt(DEVmodel* models, Circuit* circuit, TruncData* data);
int devif_TruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data);
int devif_Integrate(Circuit* circuit, int state, double* history);
int devif_IntegrateExt(Circuit* circuit, int state, Real80* history);
int devif_IntegrateQuad(Circuit* circuit, int state, Quad* history);
int devif_MakeInternalNode(Circuit* circuit, const char* instanceName, const char* suffix, const char* discipline,
                           int kind, int* number, DEVinstance* instance);
Real80* devif_MakeElementMP(Circuit* circuit, int row, int column, int core, int pass, const char* name, int flag);
int devif_GetRhsIndexMP(Circuit* circuit, int core, int row, int pass);
Quad* devif_FindElementMP(Circuit* circuit, int row, int column, int core);
