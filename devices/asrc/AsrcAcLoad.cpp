// The arbitrary source's small-signal stamps from the derivatives saved at
// the operating point, the AC current that "ip" answers, and the truncation
// of its integrated state.
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "loadservices/Truncation.h"
#include "devices/asrc/Asrc.h"

namespace {

// A complex cell is a pair: real part, then imaginary part.
void addReal(Real80* cell, double value) { cell[0] += value; }
void addImag(Real80* cell, double value) { cell[1] += value; }

// Yields 0 for an index beyond the saved vector, so an instance whose small-signal load has not
// filled it contributes no gain instead of reading out of bounds.
double savedDerivative(const ASRCinstance& a, int i) {
  return static_cast<std::size_t>(i) < a.savedDerivatives.size() ? a.savedDerivatives[static_cast<std::size_t>(i)]
                                                                  : 0.0;
}

// Stamps one instance by walking its cells with the cursor k, which relies on ASRCforEachCell
// having bound them in the same order. Any change to the sequence here has to be made there and in
// the large-signal load too, or values land in the wrong cells.
int acLoadInstance(Circuit* circuit, DEVinstance* instance) {
  ASRCinstance& a = asrc(instance);
  if (!a.expression)
    return OK;
  const double omega = circuit->omega;
  const double m = instance->multiplier * a.m;
  // Both forms put a unit element across the terminals, a conductance of 1 for the differentiator
  // and a capacitance of 1 (admittance j omega) for the integrator. Neither is scaled by m.
  if (a.differentiator) {
    addReal(a.elemPosPos, 1);
    addReal(a.elemNegNeg, 1);
    addReal(a.elemPosNeg, -1);
    addReal(a.elemNegPos, -1);
  } else if (a.integrator) {
    addImag(a.elemPosPos, omega);
    addImag(a.elemNegNeg, omega);
    addImag(a.elemPosNeg, -omega);
    addImag(a.elemNegPos, -omega);
  }
  Real80* const* cells = a.elements.data();
  int k = 0;
  bool branchStamped = false;
  auto stampBranch = [&] {
    addReal(cells[k++], m);
    addReal(cells[k++], -m);
    addReal(cells[k++], -m);
    addReal(cells[k++], m);
    branchStamped = true;
  };
  const int count = a.expression->numVars;
  // With no variables the loop below never runs, so the branch cells have to be stamped here.
  if (count == 0 && ASRChasBranch(a))
    stampBranch();
  for (int i = 0; i < count; ++i) {
    const int type = a.expression->vars[static_cast<std::size_t>(i)].type;
    if (type != DerivativeVariable::NodeVoltage && type != DerivativeVariable::BranchCurrent)
      return E_BADPARM;
    // Such a variable was given no cells, so k must stay where it is.
    if (ASRCcolumn(a, i) < 0)
      continue;
    const double dm = savedDerivative(a, i) * m;
    switch (a.kind) {
    case ASRC_VOLTAGE:
      if (!branchStamped)
        stampBranch();
      // The branch row reads v(p) - v(n) - d x = 0, hence the minus sign on the controlling term.
      addReal(cells[k++], -dm);
      break;
    case ASRC_CURRENT:
      addReal(cells[k++], dm);
      addReal(cells[k++], -dm);
      break;
    case ASRC_CHARGE:
      // The current is the time derivative of the charge, so the gain d becomes j omega d and only
      // the imaginary parts are touched.
      addImag(cells[k++], omega * dm);
      addImag(cells[k++], -omega * dm);
      break;
    case ASRC_FLUX:
      if (!branchStamped)
        stampBranch();
      addImag(cells[k++], -omega * dm);
      break;
    default:
      break;
    }
  }
  return OK;
}

// The truncation routine of each precision comes in as a template argument; offset is the
// integrated state's place counted from the instance's first state.
template <int (*Truncate)(Circuit*, DEVinstance*, TruncData*, const std::int32_t[], std::int32_t, const double[])>
int truncateIntegrated(DEVmodel* models, Circuit* circuit, TruncData* data, std::int32_t offset) {
  const std::int32_t offsets[] = {offset};
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (asrc(instance).expression && ASRCintegrates(asrc(instance)))
        Truncate(circuit, instance, data, offsets, 1, nullptr);
  return OK;
}

} // namespace

int ASRCacLoad(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (const int result = acLoadInstance(circuit, instance))
        return result;
  return OK;
}

// Takes the AC solution from rhs and rhsImag and sums derivative times controlling value. Voltage
// and flux kinds answer 0. For a charge with d = 2, omega = 10, m = 1 and a control of 3 + j1, the
// result is j20 (3 + j1) = -20 + j60.
void ASRCacCurrent(Circuit* circuit, DEVinstance* instance, double* real, double* imag) {
  ASRCinstance& a = asrc(instance);
  *real = *imag = 0.0;
  if (!a.expression || (a.kind != ASRC_CURRENT && a.kind != ASRC_CHARGE))
    return;
  const std::int32_t* index = a.expression->getRhsIndex(circuit);
  const double omega = circuit->omega;
  const double m = instance->multiplier * a.m;
  for (int i = 0; i < a.expression->numVars; ++i) {
    const double d = savedDerivative(a, i);
    const double re = static_cast<double>(circuit->rhs[index[i]]);
    const double im = static_cast<double>(circuit->rhsImag[index[i]]);
    if (a.kind == ASRC_CURRENT) {
      *real += d * re;
      *imag += d * im;
    } else { // j omega d (re + j im)
      *real -= omega * d * im;
      *imag += omega * d * re;
    }
  }
  *real *= m;
  *imag *= m;
}

int ASRCtrunc(DEVmodel* models, Circuit* circuit, TruncData* data) {
  // The offsets here and in the two functions below must equal integratedSlot of the matching load
  // precision: 3 for double, 4 for the wider two.
  return truncateIntegrated<devif_TruncStates>(models, circuit, data, 3);
}

int ASRCtruncExt(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateIntegrated<devif_TruncStatesExt>(models, circuit, data, 4);
}

int ASRCtruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateIntegrated<devif_TruncStatesQuad>(models, circuit, data, 4);
}
