// The program's host service table: one constant instance, every entry the
// host function of its position.
#include "program/hostif/HostServiceTable.h"

#include "kernel/CircuitJobs.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CircuitOptions.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktFile.h"
#include "kernel/CktLocalData.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceQuantity.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/expr/SourceRampFactor.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "runcontrol/Simulation.h"
#include "analysis/job/AnalysisValue.h"
#include "analysis/job/DoJob.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/Integration.h"
#include "loadservices/IterationData.h"
#include "loadservices/RealTimeNoise.h"
#include "loadservices/TransientJobAccess.h"
#include "loadservices/Truncation.h"
#include "devices/AnalysisParamQuery.h"
#include "devices/ModelCreation.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/hostif/DeviceLookupServices.h"
#include "devices/hostif/ExtdevDllInterface.h"
#include "devices/hostif/HostInterfaceRegistry.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/hostif/ModelTypeService.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/partition/PartitionBinding.h"

namespace {

// Gathers the host functions that device plug-ins call into one positional table and hands its
// address to the device libraries while static initialisers run. The values fill the fields of
// ExtdevDllInterface in declaration order, 88 entries at positions 0 to 87, so the order here is
// the binary contract with plug-ins. Exchanging two entries of one signature, such as devif_Trunc
// at 16 and devif_TruncExt at 17, still compiles but makes plug-ins call the wrong function. A
// value left off the end becomes null. devif_Message stands twice on purpose of position, at 3 and
// 49, so dropping either shifts everything after it.
constexpr ExtdevDllInterface kHostTable = {
    devif_MakeElement,
    devif_ReportConvFail,
    devif_InternString,
    devif_Message,
    devif_GetDevice,
    devif_Warning,
    devif_Error,
    devif_ErrorCurrent,
    devif_GetInstanceField,
    devif_GetModelField,
    devif_DefaultInstanceFields,
    devif_SetInstanceField,
    devif_DefaultModelFields,
    devif_SetModelField,
    devif_IsModelParamGiven,
    devif_TestInstanceParamGiven,
    devif_Trunc,
    devif_TruncExt,
    devif_NoiseSource,
    devif_NoiseGain,
    devif_FindBranch,
    devif_Integrate,
    devif_ErrorCodeFromName,
    devif_GetOption,
    devif_SetBreak,
    devif_ClearBreak,
    devif_SetTempBreak,
    devif_GetMinTimeStep,
    devif_GetPtaRampFactor,
    devif_TruncStates,
    devif_GetStringOption,
    devif_GetRealTimeNoise,
    devif_InverseIntegrate,
    devif_NewInstanceExt,
    devif_DeleteInstanceExt,
    devif_NewModelExt,
    devif_DeleteModelExt,
    devif_IsFinalStep,
    devif_GetBreak,
    devif_LimitMaxStep,
    devif_OpenFile,
    devif_CloseFile,
    devif_AllocStates,
    devif_FindNode,
    devif_MakeInternalNode,
    devif_WriteVectorValues,
    devif_MakeElementMP,
    devif_GetRhsIndexMP,
    devif_AddConductance,
    devif_Message,
    devif_PrepareMP,
    devif_ReserveElements,
    devif_GetLocalDataObject,
    devif_vDebugLog,
    devif_SetNodeParam,
    devif_FindElementMP,
    devif_AddBreakTable,
    devif_GetAnalysisParam,
    devif_IntegrateExt,
    devif_TruncStatesExt,
    devif_IntegrateQuad,
    devif_TruncStatesQuad,
    devif_InverseIntegrateExt,
    devif_InverseIntegrateQuad,
    devif_TruncQuad,
    devif_GetParamValue,
    devif_AddCapacitor,
    devif_LoadConductance,
    devif_SetConductance,
    devif_FindDevice,
    devif_GetModels,
    devif_FindInstance,
    devif_ReportConvDetail,
    devif_ResetOrder,
    devif_GetAnalysisValue,
    devif_AskInstanceQuantity,
    devif_GetAnalysisName,
    devif_GetNetlistPath,
    devif_CreateModel,
    devif_CreateInstance,
    devif_BindNodes,
    devif_SetModelParam,
    devif_SetInstanceParam,
    devif_MapModelType,
    devif_GetTerminalTable,
    devif_GetTerminal,
    devif_AskInstance,
    devif_ReportDiscontinuity,
};

// Plug-ins are loaded at "PostInit", after every static initialiser has run.
[[maybe_unused]] const bool kRegistered = (DEVsetHostInterface(&kHostTable), true);

} // namespace

// Gives the address of the same object that kRegistered passes to DEVsetHostInterface, so a caller
// here and a plug-in served by the device libraries see one table. Because the table is constexpr
// it is filled before any dynamic initialiser runs, and a static initialiser in another source may
// call this even ahead of the registration. The table lives as long as the process and is never
// changed, so the pointer may be kept, must not be freed, and a copy of the struct stays equal to
// it.
const ExtdevDllInterface* extdev_HostInterface() { return &kHostTable; }
