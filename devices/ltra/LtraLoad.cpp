// The lossy line's load pass: the model work of each pass (kernel
// coefficients, the interval one delay back, RG constants), the instance
// load with the convolution inputs of its branch equations, and the AC load
// with the line's exact admittance and propagation factor.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/load/ModeWord.h"
#include "devices/ltra/Ltra.h"
#include "devices/ltra/LtraKernels.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
// At or below this value rgConstants uses the limit of its formula instead of dividing by the
// conductance or resistance.
constexpr double kSmallPerLength = 1e-10;

// The DC two-port constants of an RG line.
void rgConstants(LTRAmodel& model) {
  const double d = std::sqrt(model.r * model.g) * model.len;
  const double ed = std::exp(d), emd = std::exp(-d);
  const double sinhD = (ed - emd) * 0.5;
  model.coshTerm = (emd + ed) * 0.5;
  // For a small d, sinh(d) is close to d, and d sqrt(r / g) = r len, so the first branch is the
  // limit of the second and avoids a division by zero at g = 0. The shunt term mirrors this with r
  // and g exchanged.
  model.seriesTerm = model.g <= kSmallPerLength ? model.len * model.r : sinhD * std::sqrt(model.r / model.g);
  model.shuntTerm = model.r <= kSmallPerLength ? model.len * model.g : sinhD * std::sqrt(model.g / model.r);
}

// The interval of the stored points that holds t - td, and its weights. The
// first step after the start may be longer than the delay: with one stored
// point the delayed values are that point's.
void delayedInterval(LTRAmodel& model, const double* times, int n, double t) {
  const double at = t - model.td;
  if (n == 0) {
    model.delayIndex = 0;
    model.linWeights[0] = 1;
    model.linWeights[1] = 0;
    return;
  }
  // Finds the newest stored time strictly before the delayed time; index 0 also stands for no such
  // point.
  int i = 0;
  for (int k = n; k >= 0; --k)
    if (at > times[k]) {
      i = k;
      break;
    }
  // When the present step is longer than the delay, the delayed time lies beyond the last stored
  // point. Stepping back keeps i + 1 valid, and the weights then extrapolate: times 0, 1, 2 with t
  // = 4 and td = 1 give i = 1 and linear weights -1 and 2.
  if (i == n)
    i = n - 1;
  model.delayIndex = i;
  const bool quadratic = model.interpMode == ltraQuadInterp || model.interpMode == ltraMixedInterp;
  const bool linear = model.interpMode == ltraLinInterp || model.interpMode == ltraMixedInterp;
  // The quadratic needs a point before i, so the first interval is linear in every mode. The
  // stored times must be distinct: the weight functions write nothing for coincident times and
  // their result is not checked here.
  if (i != 0 && quadratic)
    ltraQuadWeights(at, times[i - 1], times[i], times[i + 1], model.quadWeights);
  if (i == 0 || linear)
    ltraLinWeights(at, times[i], times[i + 1], model.linWeights);
}

// The value of one history one delay back.
double delayedValue(const LTRAmodel& model, const YVector<double>& history) {
  const int i = model.delayIndex;
  // history[i + 1] is read even when its weight is 0, so the history needs a second entry from the
  // first step on.
  const double linear = history[i] * model.linWeights[0] + history[i + 1] * model.linWeights[1];
  if (model.interpMode == ltraLinInterp || i == 0)
    return linear;
  const double quadratic = model.quadWeights[0] * history[i - 1] + model.quadWeights[1] * history[i] +
                           model.quadWeights[2] * history[i + 1];
  if (model.interpMode == ltraQuadInterp)
    return quadratic;
  // The mixed mode gives up the quadratic when it leaves the range of its three points. Values 0,
  // 1, 1 at times 0, 1, 2 give 1.125 at time 1.5, above the highest value, so the linear result 1
  // is used.
  const double low = std::min({history[i - 1], history[i], history[i + 1]});
  const double high = std::max({history[i - 1], history[i], history[i + 1]});
  return quadratic > high || quadratic < low ? linear : quadratic;
}

// sum over k = 1..last of coefficients[k] (history[k] - initial), zero
// coefficients skipped.
double convolution(const YVector<double>& coefficients, const YVector<double>& history, double initial, int last) {
  // Summing deviations from the initial value makes a line at rest contribute nothing here; the
  // initial value itself enters through the kernel integrals in computeInputs. Entry 0 of the
  // coefficients takes no part.
  double sum = 0;
  for (int k = 1; k <= last; ++k)
    if (coefficients[k] != 0)
      sum += coefficients[k] * (history[k] - initial);
  return sum;
}

// The right-hand sides of the two branch equations at the first iteration
// of a time point: the past of the port quantities through the kernels.
void computeInputs(const LTRAmodel& model, LTRAinstance& line, int n) {
  const LtraKernelLists& k = *model.coeffs;
  const LtraPortHistory& h = *line.history;
  const double y0 = model.y0;
  if (model.lineCase == ltraRc) {
    // The initial values are weighted with the full kernel integral less the first coefficient,
    // whose share is stamped in the matrix. At rest the convolutions vanish, the first
    // coefficients cancel against the stamps, and since h2Integral is 1 the equation reduces to i1
    // + i2 = 0, as in the DC form.
    const double h1 = model.h1First - model.h1Integral, h2 = model.h2Integral - model.h2First,
                 h3 = model.h3Integral - model.h3First;
    line.input1 = line.v1 * h1 - convolution(k.h1, h.v1, line.v1, n) + convolution(k.h2, h.i2, line.i2, n) +
                  line.i2 * h2 + convolution(k.h3, h.v2, line.v2, n) + line.v2 * h3;
    line.input2 = line.v2 * h1 - convolution(k.h1, h.v2, line.v2, n) + convolution(k.h2, h.i1, line.i1, n) +
                  line.i1 * h2 + convolution(k.h3, h.v1, line.v1, n) + line.v1 * h3;
    return;
  }
  const bool past = model.delayPast != 0;
  const double v1d = past ? delayedValue(model, h.v1) : 0.0, i1d = past ? delayedValue(model, h.i1) : 0.0;
  const double v2d = past ? delayedValue(model, h.v2) : 0.0, i2d = past ? delayedValue(model, h.i2) : 0.0;
  line.input1 = line.input2 = 0;
  if (model.lineCase == ltraRlc) {
    // h1Integral is -1 for a line with positive alpha, so this adds y0 (1 + h1First) v1, exactly
    // what the stamped admittance takes from a port still at its initial voltage.
    const double h1 = model.h1Integral - model.h1First;
    line.input1 = -y0 * (convolution(k.h1, h.v1, line.v1, n) + line.v1 * h1);
    line.input2 = -y0 * (convolution(k.h1, h.v2, line.v2, n) + line.v2 * h1);
    const int aux = model.auxIndex;
    double t1 = 0, t2 = 0, u1 = 0, u2 = 0;
    if (past) {
      // The first coefficients of h2 and h3 multiply values one delay back, which are already
      // known, so they belong on this side and have no matrix entry. The sums end at auxIndex
      // because later points are less than one delay old.
      t1 = (i2d - line.i2) * model.h2First + convolution(k.h2, h.i2, line.i2, aux);
      t2 = (i1d - line.i1) * model.h2First + convolution(k.h2, h.i1, line.i1, aux);
      u1 = (v2d - line.v2) * model.h3First + convolution(k.h3, h.v2, line.v2, aux);
      u2 = (v1d - line.v1) * model.h3First + convolution(k.h3, h.v1, line.v1, aux);
    }
    // The initial values act from the first step, before one delay has passed, so this stands
    // outside the test above.
    line.input1 += t1 + line.i2 * model.h2Integral + y0 * (u1 + line.v2 * model.h3Integral);
    line.input2 += t2 + line.i1 * model.h2Integral + y0 * (u2 + line.v1 * model.h3Integral);
  }
  // The lossless part: the wave that left the other port one delay back.
  if (past) {
    line.input1 += model.attenuation * (y0 * v2d + i2d);
    line.input2 += model.attenuation * (y0 * v1d + i1d);
  } else {
    // Until more than one delay has passed, the arriving wave is the one belonging to the initial
    // state.
    line.input1 += model.attenuation * (y0 * line.v2 + line.i2);
    line.input2 += model.attenuation * (y0 * line.v1 + line.i1);
  }
}

// The entries one load adds up, stamped at its end; the incremental form
// takes its residual from them.
struct Stamps {
  Real80 value[ltraEntryCount] = {};
  void add(LtraEntry entry, Real80 amount) { value[entry] += amount; }
};

} // namespace

bool ltraUsesDcForm(const Circuit* circuit, const LTRAmodel& model) {
  // An RG line has purely algebraic equations without history, so it keeps this form in time steps
  // as well.
  if (model.lineCase == ltraRg || (circuit->mode & kDcModes))
    return true;
  return circuit->inPseudoTransient && !circuit->optionBlock->ptaAcTra;
}

int ltraModelPreload(Circuit* circuit, LTRAmodel& model) {
  circuit->currentInstanceName = model.gen.name;
  // Both are cleared on every pass, including later iterations that return before setting them
  // again. That works because computeInputs, which reads them, runs in the same initTransient and
  // initPredict passes that recompute them.
  model.delayIndex = 0;
  model.delayPast = 0;
  // Unlike ltraUsesDcForm, this leaves out the RG case by itself, so outside the DC modes an RG
  // model reaches the switch below and keeps its stored constants.
  const bool dcForm = (circuit->mode & kDcModes) || (circuit->inPseudoTransient && !circuit->optionBlock->ptaAcTra);
  if (dcForm) {
    if (model.lineCase == ltraRg)
      rgConstants(model);
    return model.lineCase == ltraRg || model.lineCase == ltraLc || model.lineCase == ltraRlc ||
                   model.lineCase == ltraRc
               ? OK
               : E_BADPARM;
  }
  // The coefficients depend on the time points and not on the iterate, so they are formed once per
  // time point and reused by the later iterations.
  if (!(circuit->mode & (initTransient | initPredict)))
    return OK;
  LtraTimePoints* points = ltraTimePoints(circuit, model.gen.type);
  if (!points || points->lastIndex < 0)
    return OK;
  const double t = circuit->time;
  const int n = points->lastIndex;
  const double* times = points->times.data();
  switch (model.lineCase) {
  case ltraLc:
  case ltraRlc:
    // The comparison is strict: at t = td the inputs still use the initial wave.
    model.delayPast = t > model.td ? 1 : 0;
    if (model.lineCase == ltraRlc)
      ltraRlcKernels(model, times, n, t);
    if (model.delayPast)
      delayedInterval(model, times, n, t);
    return OK;
  case ltraRc:
    ltraRcKernels(model, times, n, t);
    return OK;
  case ltraRg:
    return OK;
  default:
    return E_BADPARM;
  }
}

int LTRAgroupLoad(DEVmodel* models, Circuit* circuit, DEVmodel**) {
  // The model results are not passed on. A line case that cannot be loaded is reported by
  // LTRAinstLoad, which returns E_BADPARM for it in either form. The model pass has to run first,
  // since the instances stamp the coefficients it stores.
  for (DEVmodel* m = models; m; m = m->next)
    ltraModelPreload(circuit, ltraModel(m));
  return OK;
}

int LTRAinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  LTRAinstance& line = ltraInstance(instance);
  const LTRAmodel& model = ltraModel(instance->model);
  circuit->currentInstanceName = instance->name;
  const std::uint32_t mode = circuit->mode;
  const Real80* x = circuit->solution;
  Stamps s;

  if (ltraUsesDcForm(circuit, model)) {
    if (model.lineCase == ltraRg) {
      // The rows read v1 - cosh v2 + series i2 = 0 and i1 + cosh i2 - shunt v2 = 0, with the
      // series and shunt terms scaled by 1 + gmin.
      const Real80 gmin = 1 + Real80(circuit->gmin);
      s.add(ltraB1P1, 1);
      s.add(ltraB1N1, -1);
      s.add(ltraB1P2, -model.coshTerm);
      s.add(ltraB1N2, model.coshTerm);
      s.add(ltraB1B2, gmin * model.seriesTerm);
      s.add(ltraB2B2, model.coshTerm);
      s.add(ltraB2P2, -gmin * model.shuntTerm);
      s.add(ltraB2N2, gmin * model.shuntTerm);
      s.add(ltraB2B1, 1);
    } else if (model.lineCase == ltraLc || model.lineCase == ltraRlc || model.lineCase == ltraRc) {
      // At DC these lines are a resistor between p1 and p2: i1 + i2 = 0 and v(p1) - v(p2) = r len
      // i1. With r = 2, len = 3 and i1 = 0.5 the drop is 3. The negative nodes do not enter the
      // branch rows.
      s.add(ltraB1B1, 1);
      s.add(ltraB1B2, 1);
      s.add(ltraB2P1, 1);
      s.add(ltraB2P2, -1);
      s.add(ltraB2B1, -model.r * model.len);
    } else {
      return E_BADPARM;
    }
    s.add(ltraP1B1, 1);
    s.add(ltraN1B1, -1);
    s.add(ltraP2B2, 1);
    s.add(ltraN2B2, -1);
    line.input1 = line.input2 = 0;
  } else {
    // The solution at the start of the transient becomes the initial state, unless modeUseIc keeps
    // the values set through the "ic" parameter. This must precede computeInputs, which measures
    // the history against it.
    if ((mode & initTransient) && !(mode & modeUseIc)) {
      line.v1 = static_cast<double>(x[line.p1] - x[line.n1]);
      line.v2 = static_cast<double>(x[line.p2] - x[line.n2]);
      line.i1 = static_cast<double>(x[line.branch1]);
      line.i2 = static_cast<double>(x[line.branch2]);
    }
    if (model.lineCase == ltraRc) {
      // Row one reads h1First v1 - h2First i2 - h3First v2 - i1 = input1. With no delay, the
      // present values of the far port appear in the matrix too.
      s.add(ltraB1P1, model.h1First);
      s.add(ltraB1N1, -model.h1First);
      s.add(ltraB2P2, model.h1First);
      s.add(ltraB2N2, -model.h1First);
      s.add(ltraB1B2, -model.h2First);
      s.add(ltraB2B1, -model.h2First);
      s.add(ltraB1P2, -model.h3First);
      s.add(ltraB1N2, model.h3First);
      s.add(ltraB2P1, -model.h3First);
      s.add(ltraB2N1, model.h3First);
    } else if (model.lineCase == ltraLc || model.lineCase == ltraRlc) {
      // A wave needs one delay to cross, so the row holds the near port's voltage and current, and
      // the far port acts through the input alone.
      const Real80 y = model.lineCase == ltraRlc ? Real80(model.y0) * (1 + Real80(model.h1First)) : model.y0;
      s.add(ltraB1P1, y);
      s.add(ltraB1N1, -y);
      s.add(ltraB2P2, y);
      s.add(ltraB2N2, -y);
    } else {
      return E_BADPARM;
    }
    s.add(ltraB1B1, -1);
    s.add(ltraB2B2, -1);
    s.add(ltraP1B1, 1);
    s.add(ltraN1B1, -1);
    s.add(ltraP2B2, 1);
    s.add(ltraN2B2, -1);
    // Later iterations of the time point skip this and load the inputs kept in the instance.
    if (mode & (initTransient | initPredict)) {
      const LtraTimePoints* points = ltraTimePoints(circuit, instance->model->type);
      computeInputs(model, line, points ? points->lastIndex : 0);
    }
  }

  Real80* rhs = circuit->rhs;
  rhs[line.branch1] += line.input1;
  rhs[line.branch2] += line.input2;
  if (circuit->optionBlock->enableIncrementalIteration != 0) {
    // The residual of every row from the entries this load stamps.
    const int b1 = line.branch1, b2 = line.branch2;
    // The two tables must follow the order of LtraEntry and of the entries in LTRAbindMatrix. The
    // last four, the node diagonals, receive no stamp in this function and contribute zero.
    const int rows[ltraEntryCount] = {b1, b1, b1, b1, b1, b1, b2, b2, b2, b2,
                                      b2, b2, line.p1, line.n1, line.p2, line.n2, line.p1, line.n1, line.p2, line.n2};
    const int columns[ltraEntryCount] = {line.p1, line.n1, line.p2, line.n2, b1,      b2,      line.p1,
                                         line.n1, line.p2, line.n2, b1,      b2,      b1,      b1,
                                         b2,      b2,      line.p1, line.n1, line.p2, line.n2};
    // Subtracting the matrix times the present solution makes the right-hand side a residual, so
    // the solve yields a correction instead of a new solution.
    for (int k = 0; k < ltraEntryCount; ++k)
      rhs[rows[k]] -= s.value[k] * x[columns[k]];
  }
  for (int k = 0; k < ltraEntryCount; ++k)
    if (s.value[k] != 0)
      *line.cells[k] += s.value[k];
  return OK;
}

int LTRAacLoad(DEVmodel* models, Circuit* circuit) {
  using Complex = std::complex<double>;
  const double omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next) {
    LTRAmodel& model = ltraModel(m);
    Complex y, e;
    switch (model.lineCase) {
    case ltraLc:
      y = model.y0;
      e = Complex(std::cos(omega * model.td), -std::sin(omega * model.td));
      break;
    case ltraRlc: {
      // The series impedance r + j omega l has magnitude b and angle pi/2 - 2 theta. The
      // admittance sqrt(j omega c / impedance) then has angle theta, and the propagation constant,
      // admittance times impedance, has pi/2 - theta. For r = 0 this turns into the lossless case.
      const double theta = 0.5 * std::atan(model.r / (omega * model.l));
      const double b = std::sqrt(model.r * model.r + omega * omega * model.l * model.l);
      const double mag = std::sqrt(omega * model.c / b);
      y = mag * Complex(std::cos(theta), std::sin(theta));
      const Complex lambda = mag * b * Complex(std::cos(std::numbers::pi / 2 - theta), std::sin(std::numbers::pi / 2 - theta));
      e = std::exp(-lambda.real() * model.len) * Complex(std::cos(lambda.imag() * model.len), -std::sin(lambda.imag() * model.len));
      break;
    }
    case ltraRc: {
      // sqrt(j) = (1 + j) / sqrt(2) gives equal real and imaginary parts, hence the factor 0.5
      // under both roots.
      const double s = std::sqrt(0.5 * omega * model.cOverR);
      y = Complex(s, s);
      const double q = std::sqrt(0.5 * omega * model.r * model.c);
      e = std::exp(-q * model.len) * Complex(std::cos(q * model.len), -std::sin(q * model.len));
      break;
    }
    case ltraRg:
      // The RG line does not depend on frequency, so it stamps the real parts of its DC equations
      // and skips the common stamps below.
      rgConstants(model);
      for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
        LTRAinstance& line = ltraInstance(instance);
        const Real80 gmin = 1 + Real80(circuit->gmin);
        const std::pair<int, Real80> stamps[] = {
            {ltraB1P1, 1},         {ltraB1N1, -1},        {ltraB1P2, -model.coshTerm},
            {ltraB1N2, model.coshTerm}, {ltraB1B2, gmin * model.seriesTerm}, {ltraB2B2, model.coshTerm},
            {ltraB2P2, -gmin * model.shuntTerm}, {ltraB2N2, gmin * model.shuntTerm}, {ltraB2B1, 1},
            {ltraP1B1, 1},         {ltraN1B1, -1},        {ltraP2B2, 1},
            {ltraN2B2, -1}};
        for (const auto& [entry, value] : stamps)
          line.cells[entry][0] += value;
      }
      continue;
    default:
      return E_BADPARM;
    }
    // The common rows are y v1 - i1 - e (y v2 + i2) = 0 and its mirror image, the frequency form
    // of the delayed wave in computeInputs.
    const Complex ye = y * e;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      LTRAinstance& line = ltraInstance(instance);
      const std::pair<int, Complex> stamps[] = {
          {ltraB1P1, y},   {ltraB1N1, -y},  {ltraB1B1, -1},  {ltraB1P2, -ye}, {ltraB1N2, ye},  {ltraB1B2, -e},
          {ltraB2P2, y},   {ltraB2N2, -y},  {ltraB2B2, -1},  {ltraB2P1, -ye}, {ltraB2N1, ye},  {ltraB2B1, -e},
          {ltraP1B1, 1},   {ltraN1B1, -1},  {ltraP2B2, 1},   {ltraN2B2, -1}};
      for (const auto& [entry, value] : stamps) {
        // A cell holds the real part at 0 and the imaginary part next to it.
        line.cells[entry][0] += value.real();
        line.cells[entry][1] += value.imag();
      }
    }
  }
  return OK;
}
