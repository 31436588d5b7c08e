// The code model "cm_ind": an inductor whose current starts from an initial
// condition; voltage in, current out.
#include "codemodels/models/BuiltinCodeModels.h"
#include "codemodels/models/ReactiveCodeModel.h"

namespace {

const std::int32_t kTypes[] = {MIF_DIFF_CONDUCTANCE};
const char* const kTypeNames[] = {"gd"};
const MIFconnInfo kConnections[] = {
    {"ind", "inductor terminals", MIF_INOUT, MIF_DIFF_CONDUCTANCE, "gd", 1, kTypes, kTypeNames, false, false, 0,
     false, 0, false}};
const IFparamInfo kModelParms[] = {
    {"l", 0, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 1e-18, 0.0, "inductance"},
    {"ic", 1, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "current initial condition"}};
const MIFparamInfo kParamInfo[] = {
    {"l", "inductance", MIF_REAL, 0, 0, 0, 0.0, {}, nullptr, 0, 0, 0},
    {"ic", "current initial condition", MIF_REAL, 1, 0, 0, 0.0, {}, nullptr, 0, 0, 1}};

// Held at its initial condition while the pseudo-transient source ramp rises.
const ReactiveTraits kInductor{true, [](Circuit*, double ramp) { return ramp < 1.0; }};

template <class T> void cmInd(Circuit* circuit, Mif_Private_t* call) { reactiveCodeModel<T>(circuit, call, kInductor); }

} // namespace

CML_SPICEdev cm_ind_info;

namespace {

CodeModelRegistration cmIndRegistration;
CodeModelRegistration& cmIndRegistered =
    MIFregisterCodeModel(cmIndRegistration, cm_ind_info,
                         {cmInd<double>, cmInd<Real80>, cmInd<Quad>, nullptr, "cm_ind",
                          "Inductor with current initial condition", 0, 2, 1, nullptr, kModelParms, kConnections,
                          kParamInfo, nullptr});

} // namespace
