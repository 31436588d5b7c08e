// The host service table: the 88 host functions that device code outside the
// program (plug-ins, device-file loaders) reaches by position, and its entry.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kernel/Precision.h"

// Declarations are enough because the table holds only pointers to functions. Code that looks
// inside one of these types, or passes one by value, has to include its full definition.
class Circuit;
class CktLocalData;
class DeviceDatabaseInterface;
class IFparamValue;
class PrintfArg;
class YString;
struct BreakQueue;
struct BreakSpec;
struct ConvTraceEntry;
struct DEVinstance;
struct DEVinstanceExt;
struct DEVmodel;
struct DEVmodelExt;
struct IFterminalInfo;
struct MIFportInfo;
struct SPICEdev;
struct TruncData;
template <class T>
class YList;
template <class T>
class YRef;

using PrintfArgRef = const PrintfArg&;

// Positions are part of the interface between the program and its plug-ins:
// never reorder, insert or remove an entry (the checks below hold them).
struct ExtdevDllInterface {
  // The result points to a Real80, while devif_FindElementMP returns a Quad pointer. Write through
  // the pointer only in the type that its own entry returns.
  Real80* (*devif_MakeElement)(Circuit*, int row, int column, int flag, const char* deviceName);
  void (*devif_ReportConvFail)(Circuit*, DEVinstanceExt*, const double* values, int code);
  const char* (*devif_InternString)(Circuit*, const char* text);
  // The argument count is fixed, not variadic as in printf: all three references must be supplied
  // even when the format uses fewer. The warning and error entries take five in the same way.
  void (*devif_Message)(const char* format, PrintfArgRef, PrintfArgRef, PrintfArgRef);
  // device may be null when only the answer is wanted. An unused index yields the empty
  // descriptor, so true does not show that the type exists.
  bool (*devif_GetDevice)(Circuit*, int type, SPICEdev** device);
  void (*devif_Warning)(Circuit*, const char* format, PrintfArgRef, PrintfArgRef, PrintfArgRef, PrintfArgRef,
                        PrintfArgRef);
  void (*devif_Error)(Circuit*, const char* format, PrintfArgRef, PrintfArgRef, PrintfArgRef, PrintfArgRef,
                      PrintfArgRef);
  // Takes no circuit, unlike devif_Error, so it can be called where the caller has none at hand.
  void (*devif_ErrorCurrent)(const char* format, PrintfArgRef, PrintfArgRef, PrintfArgRef, PrintfArgRef,
                             PrintfArgRef);
  int (*devif_GetInstanceField)(Circuit*, int id, IFparamValue* value, DEVinstance*);
  int (*devif_GetModelField)(Circuit*, int id, IFparamValue* value, DEVmodel*);
  int (*devif_DefaultInstanceFields)(Circuit*, DEVinstance*);
  // The value is not const here, although devif_SetModelField takes a const one, so a caller that
  // holds a const value needs a copy.
  int (*devif_SetInstanceField)(Circuit*, int id, IFparamValue* value, DEVinstance*);
  int (*devif_DefaultModelFields)(Circuit*, DEVmodel*);
  int (*devif_SetModelField)(Circuit*, int id, const IFparamValue* value, DEVmodel*);
  bool (*devif_IsModelParamGiven)(Circuit*, int id, DEVmodel*);
  // The answer comes through given, not through the result as in devif_IsModelParamGiven. Testing
  // the int as if it were the answer would compile.
  int (*devif_TestInstanceParamGiven)(Circuit*, int id, bool* given, DEVinstance*, bool mark);
  // devif_Trunc, devif_TruncExt and devif_TruncQuad share one type, so the compiler accepts any of
  // them in place of another. The checks below hold the order of the names, not which function is
  // stored under each.
  int (*devif_Trunc)(DEVmodel* models, Circuit*, TruncData* data);
  int (*devif_TruncExt)(DEVmodel* models, Circuit*, TruncData* data);
  double (*devif_NoiseSource)(Circuit*, int kind, int node1, int node2, double param, double exponent,
                              DEVinstance*);
  void (*devif_NoiseGain)(Circuit*, int node1, int node2, double exponent, double* real, double* imaginary);
  int (*devif_FindBranch)(Circuit*, const char* instanceName);
  // history is an array of double here, of Real80 in devif_IntegrateExt and of Quad in
  // devif_IntegrateQuad. The pointer types differ, so a buffer of the wrong precision does not
  // compile.
  int (*devif_Integrate)(Circuit*, int state, double* history);
  int (*devif_ErrorCodeFromName)(const char* name);
  int (*devif_GetOption)(Circuit*, const char* name, double* value);
  int (*devif_SetBreak)(Circuit*, double time, int* id, const BreakSpec* spec);
  int (*devif_ClearBreak)(Circuit*, int id);
  // Gives no id back, unlike devif_SetBreak, so the caller has nothing to hand to
  // devif_ClearBreak.
  bool (*devif_SetTempBreak)(Circuit*, double time, const char* owner);
  double (*devif_GetMinTimeStep)(Circuit*);
  double (*devif_GetPtaRampFactor)(const Circuit*);
  // offsets has a fixed 32-bit element type, so both sides of the interface agree on its layout.
  // The tolerances stay double in the two wider variants as well.
  int (*devif_TruncStates)(Circuit*, DEVinstance*, TruncData* data, const std::int32_t* offsets,
                           std::int32_t count, const double* tolerances);
  int (*devif_GetStringOption)(Circuit*, const char* name, const char** text);
  double (*devif_GetRealTimeNoise)(Circuit*, DEVinstance*, int source, double density);
  // No typed buffer is passed, so nothing in the call shows a mismatch between the precision of
  // the states and the variant chosen from this one, the Ext one and the Quad one.
  int (*devif_InverseIntegrate)(Circuit*, int state);
  // The extension types are only declared in this header, so a plug-in that has nothing more
  // cannot delete such an object itself and returns it through the matching delete entry.
  DEVinstanceExt* (*devif_NewInstanceExt)(Circuit*);
  void (*devif_DeleteInstanceExt)(DEVinstanceExt*);
  DEVmodelExt* (*devif_NewModelExt)(Circuit*);
  void (*devif_DeleteModelExt)(DEVmodelExt*);
  int (*devif_IsFinalStep)(Circuit*);
  double (*devif_GetBreak)(Circuit*, int index, int* id, std::uint8_t* flag, const char** owner);
  void (*devif_LimitMaxStep)(Circuit*, double step);
  FILE* (*devif_OpenFile)(Circuit*, const char* name, const char* mode);
  // A stream belongs to the C runtime that opened it. A plug-in may be linked with a runtime of
  // its own, so streams from devif_OpenFile are closed here and not with the plug-in's fclose.
  void (*devif_CloseFile)(Circuit*, FILE* stream);
  int (*devif_AllocStates)(Circuit*, int count, int alignment);
  int (*devif_FindNode)(Circuit*, const char* name, int* number);
  int (*devif_MakeInternalNode)(Circuit*, const char* instanceName, const char* suffix, const char* discipline,
                                int kind, int* number, DEVinstance*);
  int (*devif_WriteVectorValues)(Circuit*, const char* vectorName, const double* x, const double* y, int count);
  // The flag comes last here but before the name in devif_MakeElement, and the core and phase take
  // its old place. Check the order when moving a call from one to the other.
  Real80* (*devif_MakeElementMP)(Circuit*, int row, int column, int core, int phase, const char* deviceName,
                                 int flag);
  // The core comes before the row, the reverse of devif_MakeElementMP. All three are int, so
  // swapped arguments compile without a message.
  int (*devif_GetRhsIndexMP)(Circuit*, int core, int row, int phase);
  int (*devif_AddConductance)(Circuit*, int node1, int node2, double value, int* handle, const char* name);
  // The circuit's own message list; position 3 prints at once.
  void (*devif_CircuitMessage)(Circuit*, const char* format, PrintfArgRef, PrintfArgRef, PrintfArgRef);
  int (*devif_PrepareMP)(Circuit*);
  int (*devif_ReserveElements)(Circuit*, int count);
  // factory is a plain function pointer, so a lambda with captures does not convert to it. What
  // the factory needs has to be reachable from the circuit or from static data.
  CktLocalData* (*devif_GetLocalDataObject)(Circuit*, const char* name, CktLocalData* (*factory)(Circuit*),
                                            int* slot);
  // Takes a list already started by the caller, who still has to call va_end. The list must not be
  // read again after the call unless a va_copy was made before it.
  void (*devif_vDebugLog)(Circuit*, const char* format, va_list args);
  // The only entry that takes an IFparamValue by value. A caller needs the full type, and both
  // sides must have been built with the same definition of it.
  int (*devif_SetNodeParam)(Circuit*, int node, const char* keyword, IFparamValue value);
  Quad* (*devif_FindElementMP)(Circuit*, int row, int column, int core);
  int (*devif_AddBreakTable)(Circuit*, const YRef<BreakQueue>& table);
  bool (*devif_GetAnalysisParam)(Circuit*, int analysisKind, const char* name, double* value);
  int (*devif_IntegrateExt)(Circuit*, int state, Real80* history);
  int (*devif_TruncStatesExt)(Circuit*, DEVinstance*, TruncData* data, const std::int32_t* offsets,
                              std::int32_t count, const double* tolerances);
  int (*devif_IntegrateQuad)(Circuit*, int state, Quad* history);
  int (*devif_TruncStatesQuad)(Circuit*, DEVinstance*, TruncData* data, const std::int32_t* offsets,
                               std::int32_t count, const double* tolerances);
  int (*devif_InverseIntegrateExt)(Circuit*, int state);
  int (*devif_InverseIntegrateQuad)(Circuit*, int state);
  int (*devif_TruncQuad)(DEVmodel* models, Circuit*, TruncData* data);
  int (*devif_GetParamValue)(Circuit*, const char* name, double* value, bool constantOnly);
  int (*devif_AddCapacitor)(Circuit*, int node1, int node2, double value, int* handle, const char* name);
  int (*devif_LoadConductance)(Circuit*, int handle);
  // The value comes before the handle, and int and double convert to each other silently: passing
  // handle 3 and then value 0.5 would set handle 0 to 3.0.
  int (*devif_SetConductance)(Circuit*, double value, int handle);
  int (*devif_FindDevice)(Circuit*, const char* name);
  int (*devif_GetModels)(Circuit*, int type, DEVmodel** first);
  int (*devif_FindInstance)(Circuit*, int* type, DEVinstance** instance, const char* name, bool hideProtected);
  int (*devif_ReportConvDetail)(Circuit*, DEVinstanceExt*, YList<ConvTraceEntry>* list, const double* values,
                                 int offset);
  void (*devif_ResetOrder)(Circuit*);
  double (*devif_GetAnalysisValue)(Circuit*);
  bool (*devif_AskInstanceQuantity)(Circuit*, const char* instanceName, const char* quantity, double* value);
  bool (*devif_GetAnalysisName)(Circuit*, const char** analysisName, const char** jobName);
  // Works without a circuit and fills a string that the caller owns, so path has to point to a
  // constructed YString.
  bool (*devif_GetNetlistPath)(YString* path);
  int (*devif_CreateModel)(Circuit*, int type, DEVmodel** model, const char* name);
  int (*devif_CreateInstance)(Circuit*, DEVmodel*, DEVinstance** instance, const char* name, bool flag);
  int (*devif_BindNodes)(Circuit*, DeviceDatabaseInterface*, DEVinstance*, const int* nodes, int count);
  // Parameters are named by text here and in devif_SetInstanceParam, while the field entries at
  // positions 11 and 13 take a numeric id.
  int (*devif_SetModelParam)(Circuit*, DeviceDatabaseInterface*, const char* name, DEVmodel*,
                             const IFparamValue* value, int flag);
  int (*devif_SetInstanceParam)(Circuit*, const char* name, DEVinstance*, IFparamValue* value, int index);
  YString* (*devif_MapModelType)(YString* out, const char* typeName, int level, const char* version);
  int (*devif_GetTerminalTable)(Circuit*, DEVinstance*, int* count, IFterminalInfo* table);
  void (*devif_GetTerminal)(Circuit*, DeviceDatabaseInterface*, DEVinstance*, int index, MIFportInfo* out);
  int (*devif_AskInstance)(Circuit*, DEVinstance*, int id, IFparamValue* value);
  // The last entry, at bytes 696 to 703. Adding one after it changes the size as well, and a
  // plug-in built with the longer table would copy past the end of a shorter one.
  void (*devif_ReportDiscontinuity)(Circuit*, const char* instanceName);
};

// The entry every plug-in exports (and the program itself): it receives the
// host table and copies it; its result is ignored.
using ExtdevInitialiseFn = int (*)(const ExtdevDllInterface* host);

// Positions are turned into offsets by multiplying by 8, so a build with pointers of another size
// has to stop here.
static_assert(sizeof(void*) == 8);
// 88 * 8 = 704 bytes. This catches an entry added or removed, but two swapped entries leave the
// size as it is, which is why each offset is checked too.
static_assert(sizeof(ExtdevDllInterface) == 88 * 8, "88 entries of 8 bytes");
// Works for one entry at a time and puts its name in the message, so a failed build says which one
// moved. After an insertion, every later entry fails as well, and the first message marks the
// place.
#define EXTDEV_POSITION(entry, position)                                                                    \
  static_assert(offsetof(ExtdevDllInterface, entry) == (position) * 8, #entry " moved")
EXTDEV_POSITION(devif_MakeElement, 0);
EXTDEV_POSITION(devif_ReportConvFail, 1);
EXTDEV_POSITION(devif_InternString, 2);
EXTDEV_POSITION(devif_Message, 3);
// For example, position 4 must lie at byte 32.
EXTDEV_POSITION(devif_GetDevice, 4);
EXTDEV_POSITION(devif_Warning, 5);
EXTDEV_POSITION(devif_Error, 6);
EXTDEV_POSITION(devif_ErrorCurrent, 7);
EXTDEV_POSITION(devif_GetInstanceField, 8);
EXTDEV_POSITION(devif_GetModelField, 9);
EXTDEV_POSITION(devif_DefaultInstanceFields, 10);
EXTDEV_POSITION(devif_SetInstanceField, 11);
EXTDEV_POSITION(devif_DefaultModelFields, 12);
EXTDEV_POSITION(devif_SetModelField, 13);
EXTDEV_POSITION(devif_IsModelParamGiven, 14);
EXTDEV_POSITION(devif_TestInstanceParamGiven, 15);
EXTDEV_POSITION(devif_Trunc, 16);
EXTDEV_POSITION(devif_TruncExt, 17);
EXTDEV_POSITION(devif_NoiseSource, 18);
EXTDEV_POSITION(devif_NoiseGain, 19);
EXTDEV_POSITION(devif_FindBranch, 20);
EXTDEV_POSITION(devif_Integrate, 21);
EXTDEV_POSITION(devif_ErrorCodeFromName, 22);
EXTDEV_POSITION(devif_GetOption, 23);
EXTDEV_POSITION(devif_SetBreak, 24);
EXTDEV_POSITION(devif_ClearBreak, 25);
EXTDEV_POSITION(devif_SetTempBreak, 26);
EXTDEV_POSITION(devif_GetMinTimeStep, 27);
EXTDEV_POSITION(devif_GetPtaRampFactor, 28);
EXTDEV_POSITION(devif_TruncStates, 29);
EXTDEV_POSITION(devif_GetStringOption, 30);
EXTDEV_POSITION(devif_GetRealTimeNoise, 31);
EXTDEV_POSITION(devif_InverseIntegrate, 32);
EXTDEV_POSITION(devif_NewInstanceExt, 33);
EXTDEV_POSITION(devif_DeleteInstanceExt, 34);
EXTDEV_POSITION(devif_NewModelExt, 35);
EXTDEV_POSITION(devif_DeleteModelExt, 36);
EXTDEV_POSITION(devif_IsFinalStep, 37);
EXTDEV_POSITION(devif_GetBreak, 38);
EXTDEV_POSITION(devif_LimitMaxStep, 39);
EXTDEV_POSITION(devif_OpenFile, 40);
EXTDEV_POSITION(devif_CloseFile, 41);
EXTDEV_POSITION(devif_AllocStates, 42);
EXTDEV_POSITION(devif_FindNode, 43);
EXTDEV_POSITION(devif_MakeInternalNode, 44);
EXTDEV_POSITION(devif_WriteVectorValues, 45);
EXTDEV_POSITION(devif_MakeElementMP, 46);
EXTDEV_POSITION(devif_GetRhsIndexMP, 47);
EXTDEV_POSITION(devif_AddConductance, 48);
EXTDEV_POSITION(devif_CircuitMessage, 49);
EXTDEV_POSITION(devif_PrepareMP, 50);
EXTDEV_POSITION(devif_ReserveElements, 51);
EXTDEV_POSITION(devif_GetLocalDataObject, 52);
EXTDEV_POSITION(devif_vDebugLog, 53);
EXTDEV_POSITION(devif_SetNodeParam, 54);
EXTDEV_POSITION(devif_FindElementMP, 55);
EXTDEV_POSITION(devif_AddBreakTable, 56);
EXTDEV_POSITION(devif_GetAnalysisParam, 57);
EXTDEV_POSITION(devif_IntegrateExt, 58);
EXTDEV_POSITION(devif_TruncStatesExt, 59);
EXTDEV_POSITION(devif_IntegrateQuad, 60);
EXTDEV_POSITION(devif_TruncStatesQuad, 61);
EXTDEV_POSITION(devif_InverseIntegrateExt, 62);
EXTDEV_POSITION(devif_InverseIntegrateQuad, 63);
EXTDEV_POSITION(devif_TruncQuad, 64);
EXTDEV_POSITION(devif_GetParamValue, 65);
EXTDEV_POSITION(devif_AddCapacitor, 66);
EXTDEV_POSITION(devif_LoadConductance, 67);
EXTDEV_POSITION(devif_SetConductance, 68);
EXTDEV_POSITION(devif_FindDevice, 69);
EXTDEV_POSITION(devif_GetModels, 70);
EXTDEV_POSITION(devif_FindInstance, 71);
EXTDEV_POSITION(devif_ReportConvDetail, 72);
EXTDEV_POSITION(devif_ResetOrder, 73);
EXTDEV_POSITION(devif_GetAnalysisValue, 74);
EXTDEV_POSITION(devif_AskInstanceQuantity, 75);
EXTDEV_POSITION(devif_GetAnalysisName, 76);
EXTDEV_POSITION(devif_GetNetlistPath, 77);
EXTDEV_POSITION(devif_CreateModel, 78);
EXTDEV_POSITION(devif_CreateInstance, 79);
EXTDEV_POSITION(devif_BindNodes, 80);
EXTDEV_POSITION(devif_SetModelParam, 81);
EXTDEV_POSITION(devif_SetInstanceParam, 82);
EXTDEV_POSITION(devif_MapModelType, 83);
EXTDEV_POSITION(devif_GetTerminalTable, 84);
EXTDEV_POSITION(devif_GetTerminal, 85);
EXTDEV_POSITION(devif_AskInstance, 86);
// 87 * 8 = 696, and one more pointer ends at 704, the size checked above. A new entry needs its
// own line here and a new count there.
EXTDEV_POSITION(devif_ReportDiscontinuity, 87);
#undef EXTDEV_POSITION
