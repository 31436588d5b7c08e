// The program's host service table: one constant instance, every entry the
// host function of its position.
#include "Main/hostif/HostServiceTable.h"

#include "Ckt/CircuitJobs.h"
#include "Ckt/CircuitLookups.h"
#include "Ckt/CircuitOptions.h"
#include "Ckt/CktErrorList.h"
#include "Ckt/CktFile.h"
#include "Ckt/CktLocalData.h"
#include "Ckt/CktSymbolTable.h"
#include "Ckt/InstanceLookup.h"
#include "Ckt/InstanceQuantity.h"
#include "Ckt/InstanceTerminals.h"
#include "Ckt/NodeTable.h"
#include "Ckt/SimErrorCode.h"
#include "Ckt/StateAlloc.h"
#include "Ckt/device/ParamDispatch.h"
#include "Ckt/expr/SourceRampFactor.h"
#include "Ckt/expr/VariableContext.h"
#include "Ckt/solver/CircuitElementAccess.h"
#include "Fte/Simulation.h"
#include "analysis/engine/AnalysisValue.h"
#include "analysis/engine/DoJob.h"
#include "analysis/services/Breakpoints.h"
#include "analysis/services/Integration.h"
#include "analysis/services/IterationData.h"
#include "analysis/services/RealTimeNoise.h"
#include "analysis/services/TransientJobAccess.h"
#include "analysis/services/Truncation.h"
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

// Entries are matched to the members of ExtdevDllInterface purely by position, so this order must
// follow the declaration exactly. Two neighbours of the same function type can be swapped without
// a compiler error, and a caller would then reach the wrong service. devif_Message fills two
// positions; dropping the second would shift each entry after it by one. Members left without an
// initialiser at the end would be null pointers. As a constexpr object the table is complete
// before any dynamic initialiser runs, so the registration below hands over a finished table
// whatever the order of the program's static initialisers.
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

// Gives out the same object that is registered above, so both routes lead to one table. It has
// static storage: the pointer stays valid for the whole run, the caller must not free it, and it
// can be requested even from another file's static initialiser. Since the table and the
// registration flag sit in an unnamed namespace, this is the only name here that other files can
// link to. If the file is placed in a static library, a reference to this function is what makes
// the linker take it in, and the registration along with it.
const ExtdevDllInterface* extdev_HostInterface() { return &kHostTable; }
