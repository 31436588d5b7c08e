// The code model "s_xfer": its input passed through a rational transfer
// function of s, given as coefficient arrays (highest power first) or as a
// Laplace expression. DC applies the DC gain, AC gain * H(j w), and the
// transient solves the integrator chain of the state form at every iteration
// (LaplaceTransfer.h).
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelOperations.h"
#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "codemodels/models/BuiltinCodeModels.h"
#include "codemodels/models/LaplaceTransfer.h"
#include "kernel/CktErrorList.h"
#include "platform/support/LaplaceExpression.h"

namespace {

enum SxferParam : int { kInOffset, kGain, kNumCoeff, kDenCoeff, kIntIc, kDenormalizedFreq, kLaplace };

const std::int32_t kTypes[] = {MIF_VOLTAGE, MIF_DIFF_VOLTAGE, MIF_CURRENT, MIF_DIFF_CURRENT};
const char* const kTypeNames[] = {"v", "vd", "i", "id"};
const MIFconnInfo kConnections[] = {
    {"in", "input", MIF_IN, MIF_VOLTAGE, "v", 4, kTypes, kTypeNames, false, false, 0, false, 0, false},
    {"out", "output", MIF_OUT, MIF_VOLTAGE, "v", 4, kTypes, kTypeNames, false, false, 0, false, 0, false}};
const IFparamInfo kModelParms[] = {
    {"in_offset", kInOffset, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "input offset"},
    {"gain", kGain, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(1.0), -1, 0.0, 0.0, "gain"},
    {"num_coeff", kNumCoeff, 0x3104, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "numerator poly coef"},
    {"den_coeff", kDenCoeff, 0x3104, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0,
     "denominator poly coef"},
    {"int_ic", kIntIc, 0x3104, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "int stage init. cond"},
    {"denormalized_freq", kDenormalizedFreq, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(1.0), -1, 0.0, 0.0,
     "frequency (radians/second) at which to denormalize coefficients"},
    {"laplace", kLaplace, 0x3200, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "Laplace expression"}};
const MIFparamInfo kParamInfo[] = {
    {"in_offset", "input offset", MIF_REAL, 1, 0, 0, 0.0, {}, nullptr, 0, 0, 1},
    {"gain", "gain", MIF_REAL, 1, 0, 0, 1.0, {}, nullptr, 0, 0, 1},
    {"num_coeff", "numerator poly coef", MIF_REAL, 0, 0, 0, 0.0, {}, nullptr, 1, 0, 1},
    {"den_coeff", "denominator poly coef", MIF_REAL, 0, 0, 0, 0.0, {}, nullptr, 1, 0, 1},
    {"int_ic", "int stage init. cond", MIF_REAL, 1, 0, 0, 0.0, {}, nullptr, 1, 0, 1},
    {"denormalized_freq", "frequency (radians/second) at which to denormalize coefficients", MIF_REAL, 1, 0, 0, 1.0,
     {}, nullptr, 0, 0, 1},
    {"laplace", "Laplace expression", MIF_POINTER, 0, 0, 0, 0.0, {}, nullptr, 0, 0, 1}};

// Parsed expressions, owned per circuit and released with the circuit's
// transfer-block device data; circuits may set model parameters at once.
struct ExpressionStore {
  std::mutex lock;
  std::unordered_map<const Circuit*, std::vector<std::unique_ptr<LaplaceCoefficients>>> byCircuit;
};

// Never destroyed: a circuit may be deleted by another static object's
// destructor at exit.
ExpressionStore& expressionStore() {
  static ExpressionStore* store = new ExpressionStore;
  return *store;
}

LaplaceCoefficients* keepExpression(const Circuit* circuit, LaplaceCoefficients&& parsed) {
  auto kept = std::make_unique<LaplaceCoefficients>(std::move(parsed));
  LaplaceCoefficients* result = kept.get();
  ExpressionStore& store = expressionStore();
  const std::lock_guard<std::mutex> lock(store.lock);
  store.byCircuit[circuit].push_back(std::move(kept));
  return result;
}

// The text inside the one pair of quotes the netlist encloses it in.
std::string unquoted(const char* text) {
  std::string s = text ? text : "";
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

// The parameter converter of "laplace": the parsed expression, or null after
// reporting why the text cannot serve.
int sxferParseLaplace(Circuit* circuit, MIFmodel* model, int id, const char* text, void** value) {
  if (id != kLaplace)
    return 0;
  *value = nullptr;
  LaplaceCoefficients parsed;
  const int error = sp_LaplaceParse(unquoted(text).c_str(), parsed);
  const char* message = nullptr;
  if (error != LaplaceOk)
    message = sp_GetLaplaceErrMessage(error);
  else if (parsed.numerator.size() > parsed.denominator.size())
    message = "Numerator order must be equal or less than order of denominator";
  else if (parsed.denominator[0] == 0.0)
    message = "Denominator constant term may not be zero";
  if (message) {
    devif_Error(circuit, "Model %s: %s", model->name, message);
    return 0;
  }
  *value = keepExpression(circuit, std::move(parsed));
  return 0;
}

void sxferReleaseExpressions(Circuit* circuit, int typeIndex, const SPICEdev* device) {
  {
    ExpressionStore& store = expressionStore();
    const std::lock_guard<std::mutex> lock(store.lock);
    store.byCircuit.erase(circuit);
  }
  MIFdestroyTypeData(circuit, typeIndex, device);
}

// The polynomials the parameters give: the expression when "laplace" is
// given, else the coefficient arrays (at least one element each once the
// defaults are filled).
struct Polynomials {
  bool fromText = false;
  const LaplaceCoefficients* expression = nullptr; // null when the text did not convert
  int n = 0;                                       // denominator coefficients
  int m = 0;                                       // numerator coefficients
};

Polynomials polynomialsOf(const Mif_Private_t* call) {
  Polynomials p;
  const MIFparamData& laplace = *call->param[kLaplace];
  if (!laplace.isNull) {
    p.fromText = true;
    p.expression = static_cast<const LaplaceCoefficients*>(laplace.element[0].pointerValue);
    if (p.expression) {
      p.n = static_cast<int>(p.expression->denominator.size());
      p.m = static_cast<int>(p.expression->numerator.size());
    }
    return p;
  }
  p.n = call->param[kDenCoeff]->size;
  p.m = call->param[kNumCoeff]->size;
  return p;
}

double realElement(const MIFparamData& param, int k) { return param.element[static_cast<std::size_t>(k)].realValue; }

// Coefficients, gain and initial stage values from the parameters into the
// block; false (reported) when the sizes no longer fit the block or the
// denominator's constant term is 0.
template <class T>
bool loadParameters(Circuit* circuit, const Mif_Private_t* call, const Polynomials& p, sxfer::TransferBlock<T>& b) {
  MIFparamData* const* param = call->param;
  if (p.n != b.denSize || p.m != b.numSize) {
    devif_Error(circuit, "Laplace transfer block '%s':\nCoefficient array sizes may not change after setup",
                call->instanceName);
    return false;
  }
  const double f = param[kDenormalizedFreq]->element[0].realValue;
  if (p.expression) {
    sxfer::loadCoefficients(p.m, false, f, [&](int k) { return p.expression->numerator[std::size_t(k)]; },
                            b.numCoeff);
    sxfer::loadCoefficients(p.n, false, f, [&](int k) { return p.expression->denominator[std::size_t(k)]; },
                            b.denCoeff);
  } else {
    sxfer::loadCoefficients(p.m, true, f, [&](int k) { return realElement(*param[kNumCoeff], k); }, b.numCoeff);
    sxfer::loadCoefficients(p.n, true, f, [&](int k) { return realElement(*param[kDenCoeff], k); }, b.denCoeff);
  }
  if (b.denCoeff[0] == 0.0) {
    devif_Error(circuit, "Laplace transfer block '%s':\nDenominator constant term may not be zero",
                call->instanceName);
    return false;
  }
  b.gain = param[kGain]->element[0].realValue;
  const MIFparamData& ic = *param[kIntIc];
  sxfer::loadStageIc<T>(ic.isNull ? 0 : ic.size, p.n, [&](int j) { return realElement(ic, j); }, b.stageIc);
  return true;
}

// The reservations of the setup call: a state triple per stage, then the
// output and the scaled input.
template <class T>
void reserveStates(MIFinstance* instance, const Polynomials& p) {
  for (int i = 0; i < p.n; ++i) {
    if constexpr (std::is_same_v<T, double>)
      cm_analog_state_alloc_double_func(instance, i, 1);
    else
      cm_analog_state_alloc_wide_func(instance, i, 1);
  }
  cm_analog_state_alloc_func(instance, p.m + 2 * p.n, sizeof(T), sizeof(T));
  cm_analog_state_alloc_func(instance, p.m + 2 * p.n + 1, sizeof(T), sizeof(T));
}

// The block of the instance with its stage pointers set for this call: made
// at the first call (null, reported, when the numerator is longer than the
// denominator), else the one made then (null when that call refused it).
template <class T>
sxfer::TransferBlock<T>* blockOf(Circuit* circuit, const Mif_Private_t* call, const Polynomials& p) {
  MIFinstance* instance = call->instance;
  sxfer::TransferBlock<T>* b = nullptr;
  if (call->init) {
    if (p.n < p.m) {
      devif_Error(circuit,
                  "Laplace transfer block '%s':\nNumerator coefficient array must be equal or less than size of "
                  "denominator",
                  call->instanceName);
      return nullptr;
    }
    const std::size_t bytes = sxfer::blockBytes<T>(p.n, p.m);
    b = sxfer::placeBlock<T>(cm_static_alloc_func(instance, static_cast<int>(bytes)), p.n, p.m);
  } else {
    b = static_cast<sxfer::TransferBlock<T>*>(cm_static_get_ptr_func(instance));
    if (!b)
      return nullptr;
  }
  // The first call reads and writes the present time point only.
  const int previous = call->init ? 0 : 1;
  for (int i = 0; i < b->denSize; ++i) {
    b->stage[i] = static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, i, 0));
    b->stageOld[i] = static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, i, previous));
  }
  return b;
}

template <class T>
void sXfer(Circuit* circuit, Mif_Private_t* call) {
  const Polynomials p = polynomialsOf(call);
  // A text that did not convert was reported when it was set.
  if (p.fromText && !p.expression)
    return;
  if (call->allocateStates) {
    reserveStates<T>(call->instance, p);
    return;
  }
  sxfer::TransferBlock<T>* b = blockOf<T>(circuit, call, p);
  if (!b)
    return;
  if (!call->paramsUnchanged)
    b->usable = loadParameters(circuit, call, p, *b);
  if (!b->usable)
    return;
  // Only the offset follows the source ramp of the pseudo-transient start-up.
  const T offset = static_cast<T>(call->param[kInOffset]->element[0].realValue) *
                   static_cast<T>(cm_pta_ramp_factor_func(circuit));
  const T u0 = cmInput<T>(*call->conn[0]->port[0]) + offset;
  MIFport& out = *call->conn[1]->port[0];
  sxfer::TransferOutput<T> result;
  if (call->time == 0.0) {
    result = sxfer::operatingPoint(*b, u0, !call->param[kIntIc]->isNull);
    if (call->analysisType == MIF_AC) {
      const std::complex<double> g =
          sxfer::smallSignalGain(b->numCoeff, b->numSize, b->denCoeff, b->denSize, b->gain, call->frequency);
      cmSetAcGain(out, 0, 0, MIFcomplex{g.real(), g.imag()});
    }
  } else {
    const int outputTag = b->numSize + 2 * b->denSize;
    MIFinstance* instance = call->instance;
    result = sxfer::transientStep(*b, u0, [&](T integrand, T* triple, T& partial) {
      cm_state_integrate_func<T>(circuit, instance, integrand, triple, &partial);
    });
    *static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, outputTag, 0)) = result.output;
    *static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, outputTag + 1, 0)) =
        u0 * static_cast<T>(b->gain);
  }
  cmSetOutput<T>(out, result.output);
  cmSetPartial<T>(out, 0, 0, result.partial);
}

} // namespace

CML_SPICEdev s_xfer_info;

namespace {

CodeModelRegistration sXferRegistration;
CodeModelRegistration& sXferRegistered =
    MIFregisterCodeModel(sXferRegistration, s_xfer_info,
                         {sXfer<double>, sXfer<Real80>, sXfer<Quad>, sxferParseLaplace, "s_xfer",
                          "s-domain transfer function block", 0, 7, 2, nullptr, kModelParms, kConnections, kParamInfo,
                          nullptr});
// Parsed expressions go with the circuit's device data of the model.
const bool sXferReleases = (s_xfer_info.DEVdestroyTypeData = sxferReleaseExpressions, true);

} // namespace
