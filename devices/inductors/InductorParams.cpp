// The inductor's parameter table and its readbacks: terminal currents, cached
// until the next load, and power.
#include <complex>
#include <cstddef>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/inductors/Inductor.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/TerminalCurrents.h"

namespace {

// The id of one given flag, formed as the id of the array's start plus the flag's index, so the
// order of the enumerators must match the order of the flags in the array.
constexpr int given(int index) { return paramFieldId(offsetof(IND1instance, given)) + index; }

// Builds the row of a plain numeric field. The offset names the storage and the flag records that
// the user set it, so two rows with the same offset and flag are two keywords for one parameter.
constexpr IFparamInfo row(const char* keyword, std::size_t offset, int type, double value, int flag) {
  return {keyword, paramFieldId(offset), type, "PT_UNKNOWN", realDefault(value), given(flag), 0, 0, ""};
}

// The current into P at the AC solution, with the coefficients of the
// small-signal set-up: kcl I(br) + (Gloss - j Gnodal / omega) V.
std::complex<double> acCurrent(const Circuit* circuit, const IND1instance& l) {
  // After an AC solve the two right-hand-side vectors hold the real and imaginary parts of the
  // solution.
  const Real80 vr = circuit->rhs[l.posNode] - circuit->rhs[l.negNode];
  const Real80 vi = circuit->rhsImag[l.posNode] - circuit->rhsImag[l.negNode];
  // The nodal part of the admittance is purely imaginary and negative: a nodalConductance of 1000
  // at an omega of 1e5 gives b = -0.01, so 1 V drives -0.01j A.
  const Real80 b = -l.nodalConductance * inverseOmega(circuit);
  // Expands (Gloss + jb)(vr + j vi), whose real part is Gloss vr - b vi and whose imaginary part
  // is Gloss vi + b vr. The sums stay in 80-bit precision and are rounded to double once, at the
  // end.
  return {static_cast<double>(l.kclCoeff * circuit->rhs[l.branchNode] + l.lossConductance * vr - b * vi),
          static_cast<double>(l.kclCoeff * circuit->rhsImag[l.branchNode] + l.lossConductance * vi + b * vr)};
}

// The power of the loss conductance and the branch; the right-hand side holds
// the latest solution, or in the incremental form the increment.
double power(const Circuit* circuit, const IND1instance& l) {
  const Real80* r = circuit->rhs;
  if (circuit->optionBlock->enableIncrementalIteration)
    return static_cast<double>((circuit->solution[l.branchNode] - r[l.branchNode]) * l.rowResidual +
                               (l.lossCurrent + l.kclCurrent) * (r[l.negNode] - r[l.posNode]));
  // The right-hand side already holds full voltages and the full branch current here, so it is
  // used directly. The nodalCurrent that IP and IN include does not enter the power.
  return static_cast<double>((r[l.posNode] - r[l.negNode]) * (l.lossCurrent + l.kclCurrent) +
                             r[l.branchNode] * l.rowResidual);
}

} // namespace

// "value", "l" and "inductance" share one field and one flag, so setting any of them marks the
// inductance as given. The defaults listed for icmode, branch, losstc, ptaval and _n do not
// survive setup: drawDefaults replaces them unless the parameter was given. The last three rows
// have -1 for a flag because they are computed by IND1ask and cannot be set.
const IFparamInfo kInductorInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(indGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(indGivenMultiplier), 0, 0, ""},
    row("_n", offsetof(IND1instance, nodal), 0x3004, 0, indGivenNodal),
    row("branch", offsetof(IND1instance, branch), 0x3004, 0, indGivenBranch),
    row("ic", offsetof(IND1instance, ic), 0x3004, 0, indGivenIc),
    row("icmode", offsetof(IND1instance, icmode), 0x3004, 0, indGivenIcmode),
    row("inductance", offsetof(IND1instance, inductance), 0x3004, 1e-6, indGivenInductance),
    row("losstc", offsetof(IND1instance, losstc), 0x3004, 0, indGivenLosstc),
    row("m", offsetof(IND1instance, m), 0x3004, 1, indGivenM),
    row("ptaval", offsetof(IND1instance, ptaval), 0x3004, 0, indGivenPtaval),
    row("value", offsetof(IND1instance, inductance), 0x13004, 1e-6, indGivenInductance),
    row("l", offsetof(IND1instance, inductance), 0x13004, 1e-6, indGivenInductance),
    {"Power", kIndParamPower, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    {"IP", kIndCurrentP, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"IN", kIndCurrentN, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
};
const int kInductorInstanceParmCount = static_cast<int>(std::size(kInductorInstanceParms));

int IND1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  IND1instance& l = indInstance(instance);
  // Both terminals share one calculation, and the flag only selects the side: IN reads as the
  // negative of IP. The first lambda sums the currents kept by the last load, the second works out
  // the complex AC current. A cached answer stays in force until the next load, even if the fields
  // change in between.
  if (id == kIndCurrentP || id == kIndCurrentN)
    return answerTerminalCurrent<IND1instance>(
        circuit, instance, id == kIndCurrentP, value,
        [](const IND1instance& r) { return r.lossCurrent + r.kclCurrent + r.nodalCurrent; },
        [circuit](const IND1instance& r) { return acCurrent(circuit, r); });
  // Power is worked out anew at each request from the present vectors, unlike the cached currents.
  if (id == kIndParamPower) {
    value->setReal(power(circuit, l));
    return OK;
  }
  return genericInstanceAsk<IND1instance>(circuit, id, value, instance);
}
