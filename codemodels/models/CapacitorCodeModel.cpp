// The code model "cm_cap": a capacitor whose voltage starts from an initial
// condition; current in, voltage out through its branch.
#include "codemodels/models/BuiltinCodeModels.h"
#include "codemodels/models/ReactiveCodeModel.h"

namespace {

const std::int32_t kTypes[] = {MIF_DIFF_RESISTANCE};
const char* const kTypeNames[] = {"hd"};
const MIFconnInfo kConnections[] = {
    {"cap", "capacitor terminals", MIF_INOUT, MIF_DIFF_RESISTANCE, "hd", 1, kTypes, kTypeNames, false, false, 0,
     false, 0, false}};
const IFparamInfo kModelParms[] = {
    {"c", 0, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(1e-9), -1, 1e-21, 0.0, "capacitance"},
    {"ic", 1, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "voltage initial condition"}};
const MIFparamInfo kParamInfo[] = {
    {"c", "capacitance", MIF_REAL, 1, 0, 0, 1e-9, {}, nullptr, 0, 0, 1},
    {"ic", "voltage initial condition", MIF_REAL, 1, 0, 0, 0.0, {}, nullptr, 0, 0, 1}};

// Held at its initial condition while the pseudo-transient operating point runs.
const ReactiveTraits kCapacitor{false, [](Circuit* circuit, double) { return cm_in_pseudo_transient_func(circuit) != 0; }};

template <class T> void cmCap(Circuit* circuit, Mif_Private_t* call) { reactiveCodeModel<T>(circuit, call, kCapacitor); }

} // namespace

CML_SPICEdev cm_cap_info;

namespace {

CodeModelRegistration cmCapRegistration;
CodeModelRegistration& cmCapRegistered =
    MIFregisterCodeModel(cmCapRegistration, cm_cap_info,
                         {cmCap<double>, cmCap<Real80>, cmCap<Quad>, nullptr, "cm_cap",
                          "Capacitor with voltage initial condition", 0, 2, 1, nullptr, kModelParms, kConnections,
                          kParamInfo, nullptr});

} // namespace
