// The device descriptor that every device type fills once and registers with
// the device database: names, terminals, parameter tables, record sizes and
// the table of device operations. Shared by the program and the plug-ins.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

#include "kernel/device/ConvFailRecord.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceAuditRecords.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/IFterminalInfo.h"
#include "platform/support/RefArray.h"

// Lays out the descriptor through which the host reaches a device type: counts and tables first,
// then a block of function pointers, then record sizes and offset tables. Each operation has a
// function type alias, and BaseSPICEdev holds the entries, which a caller tests before use, as
// ParameterExpression::assign does with DEVparam. SPICEdev adds the virtual members on top of that
// plain layout. Since plug-ins share the layout, the order and size of the fields are part of the
// contract between them and the program, and the assertion at the end checks the extent of the
// operation block.
class Circuit;
struct SPICEdev;
struct BaseSPICEdev;
// The two containers appear here only behind pointers in function types, so a declaration is
// enough; a device that implements such an operation needs their full definitions.
template <class T>
class YVector;
template <class T>
class YList;
// The record types are likewise used only by pointer, and code that reads the tables must include
// their headers.
struct MIFconnInfo;
struct MIFparamInfo;
struct MIFinstVarInfo;
struct MIFportInfo;
struct IFvectorInfo;
struct TruncData;
class ProbeValueSink;
class ExpressionSubstitutor;
struct ExpressionContext;

// Opaque per-matrix handle of the circuit's solver (null for the parked models).
using DeviceMatrix = void*;

// The operations, in slot order. Results are SimErrorCode values unless stated.
using DEVparamFn = int (*)(Circuit*, int id, IFparamValue* value, DEVinstance*, IFparamValue* select);
using DEVmodParamFn = int (*)(Circuit*, int id, IFparamValue* value, DEVmodel*, IFparamValue* select);
using DEVaskFn = int (*)(Circuit*, DEVinstance*, int id, IFparamValue* value, IFparamValue* select);
using DEVmodAskFn = int (*)(Circuit*, DEVmodel*, int id, IFparamValue* value, IFparamValue* select);
using DEVmodParamTableFn = void (*)(DEVmodel*, const IFparamInfo** table, int* count, const SPICEdev*);
using DEVmodParamFindNameFn = void (*)(DEVmodel*, const char* name, int* index);
using DEVmodParamFindIdFn = void (*)(DEVmodel*, int id, int* index, const SPICEdev*);
using DEVparamNamesFn = void (*)(YVector<const char*>* modelNames, YVector<const char*>* instanceNames,
                                 const SPICEdev*);
using DEVcheckParamSetFn = bool (*)(Circuit*, const double* modelValues, const double* instanceValues,
                                    const SPICEdev*);
using DEVmodelFitsFn = bool (*)(Circuit*, DEVinstance*, DEVmodel*);
using DEVmodelSwitchedFn = void (*)(Circuit*, DEVinstance*, const SPICEdev*);
using DEVsetupFn = int (*)(DeviceMatrix, DEVmodel* models, Circuit*, int* stateCount);
using DEVassignStatesFn = int (*)(Circuit*, DEVinstance*, int* nextState);
using DEVpostSetupFn = int (*)(Circuit*, DEVmodel* models, DEVmodel** modelArray, int typeIndex);
using DEVbindMatrixFn = int (*)(Circuit*, DEVinstance*, int pass);
using DEVresetHistoryFn = int (*)(Circuit*, DEVmodel* models, bool pseudoTransient);
using DEVtemperatureFn = int (*)(DEVmodel* models, Circuit*, const SPICEdev*);
using DEVgroupLoadFn = int (*)(DEVmodel* models, Circuit*, DEVmodel** modelArray);
using DEVsetModeFn = void (*)(Circuit*, DEVinstance*, bool quad, Circuit*);
using DEVinstLoadFn = int (*)(Circuit*, DEVinstance*, int loadThread, const SPICEdev*);
using DEVbatchRegisterFn = int (*)(Circuit*, DEVinstance*);
using DEVacLoadFn = int (*)(DEVmodel* models, Circuit*);
using DEVnoiseFn = int (*)(int mode, int operation, DEVmodel* models, Circuit*, RefArray<double>* values,
                           double* total);
using DEVacceptFn = int (*)(Circuit*, DEVmodel* models, bool flag, DEVmodel** modelArray);
using DEVnewTimePointFn = int (*)(Circuit*, DEVmodel* models, double time, int typeIndex);
// The truncation operations share the host's generic routines' shape, so a
// device can store devif_Trunc, devif_TruncExt and devif_TruncQuad directly.
using DEVtruncFn = int (*)(DEVmodel* models, Circuit*, TruncData* data);
using DEVfindBranchFn = int (*)(Circuit*, DEVmodel* models, const char* instanceName, DEVmodel** modelArray);
using DEVconvTestPlainFn = int (*)(DEVmodel* models, Circuit*, bool flag, Circuit*);
using DEVconvTestFn = int (*)(DEVmodel* models, Circuit*, ConvTestReport* report, Circuit*);
using DEVinternalNodeNamesFn = int (*)(Circuit*, DEVinstance*, YVector<const char*>* names);
using DEVexpressionDataFn = void* (*)(Circuit*, DEVinstance*);
using DEVterminalInfoFn = int (*)(Circuit*, DEVinstance*, int* count, const IFterminalInfo** table);
using DEVportInfoFn = void (*)(Circuit*, DEVinstance*, int* count, const MIFportInfo** ports);
using DEVinitialConditionsFn = int (*)(DEVmodel* models, Circuit*, DEVmodel** modelArray, const SPICEdev*);
using DEVcreateTypeDataFn = int (*)(Circuit*, int typeIndex);
using DEVdestroyTypeDataFn = void (*)(Circuit*, int typeIndex, const SPICEdev*);
using DEVnewModelFn = int (*)(Circuit*, int typeIndex, const char* name, DEVmodel** model, int* size,
                              const char** error);
using DEVfreeModelFn = void (*)(Circuit*, DEVmodel*);
using DEVnewInstanceFn = int (*)(Circuit*, DEVmodel*, const char* name, DEVinstance** instance, int* size);
using DEVfreeInstanceFn = void (*)(Circuit*, DEVinstance*);
using DEVsetTerminalNodeFn = int (*)(Circuit*, DEVinstance*, int terminal, int node);
using DEVbindNodesFn = int (*)(Circuit*, DEVinstance*, const char* const* nodeNames, int count);
using DEVgetTerminalNodeFn = int (*)(Circuit*, DEVinstance*, int terminal, int* node);
using DEVrenumberNodesFn = int (*)(Circuit*, DEVinstance*, const int* map);
using DEVmaxTimeStepFn = int (*)(Circuit*, DEVmodel* models, double time, double* latestTime, bool* force);
using DEVvectorInfoFn = void (*)(Circuit*, YVector<IFvectorInfo>* vectors, int typeIndex, int mode);
using DEVinfoTextFn = void (*)(Circuit*, int typeIndex, const char** text);
using DEVprobeRegisterFn = int (*)(Circuit*, DEVinstance*, int probeId, int outputIndex);
using DEVprobeWriteFn = void (*)(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
using DEVweightFn = void (*)(Circuit*, DEVinstance*, double* weight);
using DEVnoiseSourcesFn = void (*)(Circuit*, DEVinstance*, const char* const** names, int* count);
using DEVadvancedIterationFn = void (*)(Circuit*, DEVinstance*, bool* supported);
using DEVcapabilitiesFn = void (*)(Circuit*, DEVinstance*, DeviceCapabilities* capabilities);
using DEVaddCouplingFn = void (*)(Circuit*, DEVinstance*, int stateIndex, int extendedStateIndex, int quadStateIndex);
using DEVsubstituteExpressionFn = int (*)(Circuit*, ExpressionSubstitutor* substitutor, const char** text, int id);
using DEVmodelAuditFn = void (*)(Circuit*, DEVinstance*, YList<AuditEntry>* audit);
using DEVreservedFn = void (*)();

// Every field and operation of a descriptor; construction zero-fills it, so an
// operation a model does not supply is an empty entry that the passes skip.
struct BaseSPICEdev {
  // The descriptor has no destructor that frees anything, so the strings and tables it points to
  // must outlive it. Static tables in the device's own source meet this rule.
  const char* name = nullptr;
  const char* description = nullptr;
  // Gives the number of terminals. A count here goes with the pointer that follows it, and both
  // must change together; left alone, the pair reads as zero entries and a null table.
  std::int32_t terms = 0;
  const IFterminalRecord* terminals = nullptr;
  const char* const* termNames = nullptr;
  // The length of instanceParms. An entry added to the table without raising this number stays out
  // of reach of a search bounded by it.
  std::int32_t numInstanceParms = 0;
  const IFparamInfo* instanceParms = nullptr;
  std::int32_t numModelParms = 0;
  const IFparamInfo* modelParms = nullptr;
  std::int32_t numConn = 0;
  const MIFconnInfo* conn = nullptr;
  std::int32_t numParam = 0;
  const MIFparamInfo* param = nullptr;
  std::int32_t numInstVar = 0;
  const MIFinstVarInfo* instVar = nullptr;
  // Last field before the operations. A field inserted here would shift every operation slot, and
  // the assertion at the end would not notice, because it measures from DEVparam.
  const char* category = nullptr;

  // First slot of the operation block and the start of the measured range. Without it,
  // ParameterExpression::assign drops an instance value and answers 0.
  DEVparamFn DEVparam = nullptr;
  // When this is empty, CKTsetModelParam answers 11, but ParameterExpression::assign tests the
  // slot beforehand and answers 0.
  DEVmodParamFn DEVmodParam = nullptr;
  DEVaskFn DEVask = nullptr;
  DEVmodAskFn DEVmodAsk = nullptr;
  // Takes a model and returns a table and count through pointers, so the answer can differ from
  // model to model, while modelParms is one table for the whole type.
  DEVmodParamTableFn DEVmodParamTable = nullptr;
  // This and the next slot return a position through `index`, one from a name and the other from
  // an id. The position is a place in a table and must not be taken for the parameter's id.
  DEVmodParamFindNameFn DEVmodParamFindName = nullptr;
  DEVmodParamFindIdFn DEVmodParamFindId = nullptr;
  DEVparamNamesFn DEVparamNames = nullptr;
  DEVcheckParamSetFn DEVcheckParamSet = nullptr;
  DEVmodelFitsFn DEVmodelFits = nullptr;
  DEVmodelSwitchedFn DEVmodelSwitched = nullptr;
  DEVsetupFn DEVsetup = nullptr;
  DEVsetupFn DEVsetup2 = nullptr; // not called; built-in devices repeat DEVsetup here
  DEVassignStatesFn DEVassignStates = nullptr;
  DEVpostSetupFn DEVpostSetup = nullptr;
  DEVbindMatrixFn DEVbindMatrix = nullptr;
  DEVresetHistoryFn DEVresetHistory = nullptr;
  DEVtemperatureFn DEVtemperature = nullptr;
  // The three group loads share one function type, so a routine stored in the wrong slot still
  // compiles. Their order is plain, Quad, Ext, which is not the order of the precision modes (1 is
  // 80-bit, 2 is quad), so a slot cannot be found by adding the mode to the first one.
  DEVgroupLoadFn DEVgroupLoad = nullptr;
  DEVgroupLoadFn DEVgroupLoadQuad = nullptr;
  DEVgroupLoadFn DEVgroupLoadExt = nullptr;
  DEVsetModeFn DEVsetMode = nullptr;
  // The per-instance loads follow the same plain, Quad, Ext order, and again the compiler cannot
  // tell them apart.
  DEVinstLoadFn DEVinstLoad = nullptr;
  DEVinstLoadFn DEVinstLoadQuad = nullptr;
  DEVinstLoadFn DEVinstLoadExt = nullptr;
  DEVbatchRegisterFn DEVbatchRegister = nullptr; // not called; the controlled sources store a routine here
  DEVacLoadFn DEVacLoad = nullptr;
  DEVnoiseFn DEVnoise = nullptr;
  // A reserved entry still takes up a slot. Removing it would move every later operation by one
  // pointer and bring the count down to 66.
  DEVreservedFn DEVreserved1 = nullptr;
  // Both accept slots have the same type, so only the field name keeps the two routines apart.
  DEVacceptFn DEVaccept = nullptr;
  DEVacceptFn DEVacceptOp = nullptr;
  DEVnewTimePointFn DEVnewTimePoint = nullptr;
  // Here the order is plain, Ext, Quad, unlike the load slots above, so positional initialisers
  // must not copy the pattern from there.
  DEVtruncFn DEVtrunc = nullptr;
  DEVtruncFn DEVtruncExt = nullptr;
  DEVtruncFn DEVtruncQuad = nullptr;
  DEVfindBranchFn DEVfindBranch = nullptr;
  // The two convergence tests differ in their third argument, a flag here and a report pointer in
  // the next slot, so a routine for one does not compile in the other.
  DEVconvTestPlainFn DEVconvTestPlain = nullptr;
  DEVconvTestFn DEVconvTest = nullptr;
  DEVinternalNodeNamesFn DEVinternalNodeNames = nullptr;
  DEVreservedFn DEVreserved2 = nullptr;
  DEVexpressionDataFn DEVexpressionData = nullptr;
  DEVterminalInfoFn DEVterminalInfo = nullptr;
  DEVportInfoFn DEVportInfo = nullptr;
  DEVinitialConditionsFn DEVinitialConditions = nullptr;
  DEVcreateTypeDataFn DEVcreateTypeData = nullptr;
  DEVdestroyTypeDataFn DEVdestroyTypeData = nullptr;
  // The model, its size and an error text all come back through pointers, beside the integer
  // result.
  DEVnewModelFn DEVnewModel = nullptr;
  DEVfreeModelFn DEVfreeModel = nullptr;
  DEVnewInstanceFn DEVnewInstance = nullptr;
  DEVfreeInstanceFn DEVfreeInstance = nullptr;
  DEVsetTerminalNodeFn DEVsetTerminalNode = nullptr;
  DEVbindNodesFn DEVbindNodes = nullptr;
  DEVgetTerminalNodeFn DEVgetTerminalNode = nullptr;
  DEVrenumberNodesFn DEVrenumberNodes = nullptr;
  DEVmaxTimeStepFn DEVmaxTimeStep = nullptr;
  DEVvectorInfoFn DEVvectorInfo = nullptr;
  DEVreservedFn DEVreserved3 = nullptr;
  DEVinfoTextFn DEVinfoText = nullptr;
  // Receives the output index for a probe. The sink given to DEVprobeWrite addresses its values by
  // output index too, so a device has to remember the number until it writes.
  DEVprobeRegisterFn DEVprobeRegister = nullptr;
  DEVprobeWriteFn DEVprobeWrite = nullptr;
  DEVweightFn DEVweight = nullptr;
  // Answers for one instance through pointers, whereas noiseSourceNames further down is one list
  // for the type.
  DEVnoiseSourcesFn DEVnoiseSources = nullptr;
  DEVadvancedIterationFn DEVadvancedIteration = nullptr;
  DEVcapabilitiesFn DEVcapabilities = nullptr;
  DEVaddCouplingFn DEVaddCoupling = nullptr;
  DEVsubstituteExpressionFn DEVsubstituteExpression = nullptr;
  // Last operation slot. A new operation placed after it needs kSpiceDevOperationCount raised by
  // one, and plug-ins built with the old layout would then read the fields from instSize onwards
  // at the wrong offsets.
  DEVmodelAuditFn DEVmodelAudit = nullptr;

  // Must stay the first field after the operations, because the assertion uses its offset as the
  // end of the block.
  std::int32_t instSize = 0;
  std::int32_t modelSize = 0;
  std::int32_t privateSize = 0;
  std::int32_t numTermInfo = 0;
  const IFterminalInfo* termInfo = nullptr;
  // The one count that goes with the three offset tables below. A wider table therefore needs as
  // many entries as the double one, in the same order.
  std::int32_t numChargeStates = 0;
  const std::int32_t* chargeStateOffsets = nullptr;
  const std::int32_t* chargeStateOffsetsExt = nullptr;
  const std::int32_t* chargeStateOffsetsQuad = nullptr;
  std::int32_t numNoiseSources = 0;
  const char* const* noiseSourceNames = nullptr;
  const std::int32_t* chargeStateKinds = nullptr;
  std::int32_t loadGroup = 0;
  std::int32_t setupPass = 0;
  // The temperature operation reads nothing but the type's own instance and
  // model parameters, the circuit and nominal temperatures, and writes only
  // the type's own records and batch values: while none of those inputs move,
  // running it again changes nothing, so a sweep point may leave it out.
  bool temperatureOwnInputsOnly = false;

  // The truncation-state offsets of a precision mode (0 double, 1 80-bit,
  // 2 quad); the wider modes fall back to the double table when they have none.
  const std::int32_t* chargeStateOffsetsFor(int precisionMode) const {
    // Both the mode and the table must be there. For mode 1 with no 80-bit table, this test and
    // the next both fail and the double table is returned, even if a quad table exists.
    if (precisionMode == 1 && chargeStateOffsetsExt)
      return chargeStateOffsetsExt;
    if (precisionMode == 2 && chargeStateOffsetsQuad)
      return chargeStateOffsetsQuad;
    // Also reached for mode 0 and any other number. The result is null when the device has filled
    // in no double table, so a caller must allow for that.
    return chargeStateOffsets;
  }
};

// Number of operation slots between `category` and `instSize`.
inline constexpr int kSpiceDevOperationCount = 67;

// A descriptor: the fields plus one virtual answer, 0 for ordinary devices and
// 1 for code-model descriptors.
struct SPICEdev : BaseSPICEdev {
  // Has to be spelled out, because declaring the copy constructor below suppresses the implicit
  // default one.
  SPICEdev() = default;
  // With copies deleted there are no implicit moves either, so a descriptor is passed by pointer
  // or reference and cannot be stored by value in a container that relocates its elements.
  SPICEdev(const SPICEdev&) = delete;
  SPICEdev& operator=(const SPICEdev&) = delete;
  // Makes deletion through a SPICEdev pointer run the derived destructor. BaseSPICEdev has no
  // virtual destructor, so a descriptor must not be deleted through a pointer to that base.
  virtual ~SPICEdev() = default;
  virtual int reserved() const { return 0; }
};

// Measured on BaseSPICEdev, which has no virtual members and so has a standard layout that
// offsetof supports. With 8-byte pointers the distance must be 67 * 8 = 536 bytes. Adding or
// removing a slot without changing the constant stops the build, but swapping two slots leaves the
// distance equal and passes.
static_assert(offsetof(BaseSPICEdev, instSize) - offsetof(BaseSPICEdev, DEVparam) ==
                  kSpiceDevOperationCount * sizeof(void (*)()),
              "the descriptor carries 67 operation slots");
