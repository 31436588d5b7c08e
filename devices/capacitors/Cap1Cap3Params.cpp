// The parameter tables of CAP1 and CAP3 (CAP3's are CAP1's without the
// voltage coefficients, derived from them), the instance set operation and
// the readbacks: terminal currents, cached until the next load, and power.
#include <array>
#include <complex>
#include <cstddef>
#include <string_view>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/TerminalCurrents.h"

namespace {

// Builds the parameter tables at compile time, as rows that tie a keyword to a field id derived
// from a field's offset in the instance or model struct, and hands out the pair that fits the
// device. Sets and queries fall through to generic helpers that work from those ids. The
// coefficient pair, the terminal currents and the power need more than one field, so they are
// caught by id first. Those readbacks combine currents and conductances kept in the instance with
// the circuit's solution vectors, so they describe the latest solution.
constexpr int given(int index) { return paramFieldId(offsetof(CAP1instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(CAP1model, given)) + index; }

constexpr int kCurrentP = kCap13CurrentP;
constexpr int kCurrentN = kCap13CurrentN;

// The flag is an index into the given array and becomes the field id of that byte, so one row says
// both where the value is stored and where its being set is recorded.
constexpr IFparamInfo instanceRow(const char* keyword, std::size_t offset, int type, double value, int flag) {
  return {keyword, paramFieldId(offset), type, "PT_UNKNOWN", realDefault(value), given(flag), 0, 0, ""};
}
constexpr IFparamInfo modelRow(const char* keyword, std::size_t offset, int type, double value, int flag) {
  return {keyword, paramFieldId(offset), type, "PT_UNKNOWN", realDefault(value), modelGiven(flag), 0, 0, ""};
}

// "value_1", "value_2", "c" and "value" are second names: each repeats the offset and the given
// flag of its main row. The flag must stay the same as well, because the setup replaces a
// coefficient whose flag is clear, even if a value had been stored through the other name. Rows
// with -1 have no given byte.
constexpr std::array kCap1Instance = {
    IFparamInfo{"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(cap13GivenOff), 0, 0, ""},
    IFparamInfo{"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), -1, 0, 0, ""},
    instanceRow("branch", offsetof(CAP1instance, branch), 0x3004, 0, cap13GivenBranch),
    instanceRow("capacitance", offsetof(CAP1instance, capacitance), 0x83004, 0, cap13GivenCapacitance),
    instanceRow("dtemp", offsetof(CAP1instance, dtemp), 0x83004, 0, cap13GivenDtemp),
    instanceRow("esr", offsetof(CAP1instance, esr), 0x3004, 0, cap13GivenEsr),
    instanceRow("ic", offsetof(CAP1instance, ic), 0x3004, 0, cap13GivenIc),
    instanceRow("icmode", offsetof(CAP1instance, icmode), 0x3004, 0, cap13GivenIcmode),
    instanceRow("m", offsetof(CAP1instance, m), 0x3004, 1, cap13GivenM),
    instanceRow("noinit", offsetof(CAP1instance, noinit), 0x3004, 0, cap13GivenNoinit),
    instanceRow("ptaval", offsetof(CAP1instance, ptaval), 0x83004, 0, cap13GivenPtaval),
    instanceRow("tc1", offsetof(CAP1instance, tc1), 0x83004, 0, cap13GivenTc1),
    instanceRow("tc2", offsetof(CAP1instance, tc2), 0x83004, 0, cap13GivenTc2),
    instanceRow("temp", offsetof(CAP1instance, temp), 0x83004, 27, cap13GivenTemp),
    instanceRow("vc1", offsetof(CAP1instance, vc1), 0x83004, 0, cap13GivenVc1),
    instanceRow("vc2", offsetof(CAP1instance, vc2), 0x83004, 0, cap13GivenVc2),
    instanceRow("value_2", offsetof(CAP1instance, tc2), 0x93004, 0, cap13GivenTc2),
    instanceRow("value_1", offsetof(CAP1instance, tc1), 0x93004, 0, cap13GivenTc1),
    instanceRow("c", offsetof(CAP1instance, capacitance), 0x93004, 0, cap13GivenCapacitance),
    instanceRow("value", offsetof(CAP1instance, capacitance), 0x93004, 0, cap13GivenCapacitance),
    IFparamInfo{"tc", kCap13ParamTc, 0x12104, "PT_UNKNOWN", realDefault(0), given(cap13GivenTc), 0, 0, ""},
    IFparamInfo{"Power", kCap13ParamPower, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    IFparamInfo{"IP", kCurrentP, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    IFparamInfo{"IN", kCurrentN, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
};

// "cap" and its second name "c" set a scale, not a capacitance: the temperature pass multiplies
// the instance's capacitance by it, hence the default of 1. "t_measured" likewise shares field and
// flag with "tnom".
constexpr std::array kCap1Model = {
    modelRow("cap", offsetof(CAP1model, scale), 0x83004, 1, cap13ModelGivenScale),
    modelRow("t_abs", offsetof(CAP1model, tAbs), 0x83004, 0, cap13ModelGivenTAbs),
    modelRow("t_rel_global", offsetof(CAP1model, tRelGlobal), 0x83004, 0, cap13ModelGivenTRelGlobal),
    modelRow("tc1", offsetof(CAP1model, tc1), 0x3004, 0, cap13ModelGivenTc1),
    modelRow("tc2", offsetof(CAP1model, tc2), 0x3004, 0, cap13ModelGivenTc2),
    modelRow("tnom", offsetof(CAP1model, tnom), 0x83004, 0, cap13ModelGivenTnom),
    modelRow("vc1", offsetof(CAP1model, vc1), 0x3004, 0, cap13ModelGivenVc1),
    modelRow("vc2", offsetof(CAP1model, vc2), 0x3004, 0, cap13ModelGivenVc2),
    modelRow("t_measured", offsetof(CAP1model, tnom), 0x93004, 0, cap13ModelGivenTnom),
    modelRow("c", offsetof(CAP1model, scale), 0x93004, 1, cap13ModelGivenScale),
};

// The string_view compares the characters; comparing the keyword pointers would not tell whether
// the names match.
constexpr bool isVoltageCoefficient(const IFparamInfo& row) {
  const std::string_view keyword(row.keyword);
  return keyword == "vc1" || keyword == "vc2";
}

// The rows of a CAP1 table without "vc1" and "vc2", in the same order.
template <std::size_t N>
constexpr std::array<IFparamInfo, N - 2> withoutVoltageCoefficients(const std::array<IFparamInfo, N>& rows) {
  // The size N - 2 relies on exactly two rows matching. The 24 instance rows become 22 and the 10
  // model rows become 8. With fewer matches the loop would write past the end, and with more,
  // empty rows would be left at the tail.
  std::array<IFparamInfo, N - 2> out{};
  std::size_t k = 0;
  for (const IFparamInfo& row : rows)
    if (!isVoltageCoefficient(row))
      out[k++] = row;
  return out;
}

// Because these are constexpr, the copy runs in the compiler, and a write past the end of the
// shorter array stops the build.
constexpr auto kCap3Instance = withoutVoltageCoefficients(kCap1Instance);
constexpr auto kCap3Model = withoutVoltageCoefficients(kCap1Model);

} // namespace

// The pointers refer to tables with static storage, so the caller may keep them and must not free
// them. Each count comes from its own array, which keeps it right when rows are added.
Cap13Tables cap13Tables(bool nonlinear) {
  if (nonlinear)
    return {kCap1Instance.data(), static_cast<int>(kCap1Instance.size()), kCap1Model.data(),
            static_cast<int>(kCap1Model.size())};
  return {kCap3Instance.data(), static_cast<int>(kCap3Instance.size()), kCap3Model.data(),
          static_cast<int>(kCap3Model.size())};
}

int CAP13param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  CAP1instance& c = cap13Instance(instance);
  // The id of "tc" stands for two fields and must be caught before the generic path. Both given
  // bytes go along with the values, since drawDefaults would otherwise put the model's
  // coefficients back.
  if (id == kCap13ParamTc)
    return setTemperatureCoefficients(value, &c.tc1, &c.given[cap13GivenTc1], &c.tc2, &c.given[cap13GivenTc2]);
  return genericInstanceParam<CAP1instance>(circuit, id, value, instance, select);
}

namespace {

// The current into P at the AC solution, with the capacitances of the
// small-signal set-up.
std::complex<double> acCurrent(const Circuit* circuit, const CAP1instance& c) {
  const Real80 vr = circuit->rhs[c.innerNode] - circuit->rhs[c.negNode];
  const Real80 vi = circuit->rhsImag[c.innerNode] - circuit->rhsImag[c.negNode];
  // Multiplied by omega, the sum becomes a susceptance: at omega 1000 and a total of 1e-6 it is
  // 1e-3. A voltage of 1 + 0j then adds 0.001 to the imaginary part and nothing to the real one.
  const Real80 wc = circuit->omega * (c.nlConductance + c.linConductance);
  return {static_cast<double>(c.kclCoeff * circuit->rhs[c.branchNode] + c.icConductance * vr - wc * vi),
          static_cast<double>(c.kclCoeff * circuit->rhsImag[c.branchNode] + c.icConductance * vi + wc * vr)};
}

// The power of the forcing element, the branch and the series resistance;
// the right-hand side holds the latest solution, or in the incremental form
// the increment to the previous solution.
double power(const Circuit* circuit, const CAP1instance& c) {
  const Real80* r = circuit->rhs;
  if (circuit->optionBlock->enableIncrementalIteration) {
    const Real80* x = circuit->solution;
    return static_cast<double>((r[c.negNode] - r[c.innerNode]) * (c.icCurrent + c.kclCurrent) +
                               (r[c.posNode] - r[c.innerNode]) * c.esrCurrent +
                               (x[c.branchNode] - r[c.branchNode]) * c.rowResidual);
  }
  // Each product is a voltage times the current of that element. With no series resistance the
  // inner node is P itself, so the middle term is zero.
  return static_cast<double>((r[c.innerNode] - r[c.negNode]) * (c.icCurrent + c.kclCurrent) +
                             (r[c.innerNode] - r[c.posNode]) * c.esrCurrent + r[c.branchNode] * c.rowResidual);
}

} // namespace

int CAP13ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  CAP1instance& c = cap13Instance(instance);
  // Both terminals share one path, and the flag says which one was asked for. Two ways to compute
  // the current are passed: the sum of the four parts left by the load, and the complex value at
  // the AC solution.
  if (id == kCurrentP || id == kCurrentN)
    return answerTerminalCurrent<CAP1instance>(
        circuit, instance, id == kCurrentP, value,
        [](const CAP1instance& r) { return r.kclCurrent + r.nlCurrent + r.linCurrent + r.icCurrent; },
        [circuit](const CAP1instance& r) { return acCurrent(circuit, r); });
  // Power is worked out anew at each query and is answered as a real number.
  if (id == kCap13ParamPower) {
    value->setReal(power(circuit, c));
    return OK;
  }
  return genericInstanceAsk<CAP1instance>(circuit, id, value, instance);
}
