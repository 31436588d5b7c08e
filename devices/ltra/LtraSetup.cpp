// The lossy line's parameters (the "ic" vector and the flag parameters that
// store codes), setup with the classification into line cases and the two
// branch equations, matrix binding and the temperature pass with the line
// constants.
#include <cmath>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/ltra/Ltra.h"
#include "devices/ltra/LtraKernels.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/BranchCreation.h"
#include "devices/support/InstanceBinding.h"

namespace {

// The field a flag parameter's code goes to; null for another identifier.
std::int32_t* flagField(LTRAmodel& model, int id) {
  // Flags that exclude one another share a field, so the last one given replaces the earlier
  // choice.
  switch (id - kLtraFlagBase) {
  case ltraFullControl:
  case ltraHalfControl:
  case ltraNoControl:
    return &model.controlMode;
  case ltraStepLimit:
  case ltraNoStepLimit:
    return &model.stepLimitMode;
  case ltraLinInterp:
  case ltraQuadInterp:
  case ltraMixedInterp:
    return &model.interpMode;
  case ltraTruncNr:
    return &model.truncNr;
  case ltraTruncDontCut:
    return &model.truncDontCut;
  default:
    return nullptr;
  }
}

// A tolerance of zero counts as not given, even when it was set explicitly. ltraMaxSafeStep reads
// both values, so LTRAtemperature calls this before it.
void compactionTolerances(const Circuit* circuit, LTRAmodel& model) {
  if (model.compactrel == 0)
    model.compactrel = *circuit->reltol;
  if (model.compactabs == 0)
    model.compactabs = *circuit->abstol;
}

// The case of a model from the per-length values it has. A value of zero or
// below counts as not given: the line constants would divide by it.
bool classify(Circuit* circuit, DEVmodel* m) {
  LTRAmodel& model = ltraModel(m);
  if (!(model.given[ltraGivenLen] && model.len > 0)) {
    devif_Error(circuit, "Model '%s': Lossy line length must be given", m->name);
    return false;
  }
  const bool r = model.given[ltraGivenR] && model.r > 0;
  const bool l = model.given[ltraGivenL] && model.l > 0;
  const bool g = model.given[ltraGivenG] && model.g > 0;
  const bool c = model.given[ltraGivenC] && model.c > 0;
  if (l && c && !r && !g)
    model.lineCase = ltraLc;
  else if (r && l && c && !g)
    model.lineCase = ltraRlc;
  else if (r && c && !l && !g)
    model.lineCase = ltraRc;
  else if (r && l && !g && !c) {
    model.lineCase = ltraRl;
    devif_Error(circuit, "Model '%s': RL line not supported", m->name);
    return false;
  } else if (r && g && !l && !c)
    model.lineCase = ltraRg;
  // This runs after the chain above and covers the combinations with G that the chain leaves
  // unmatched, such as G with C. Returning true therefore means that the case is LC, RLC, RC or RG
  // and that the values it divides by are positive.
  if (g && (l || c)) {
    model.lineCase = 0;
    devif_Error(circuit, "Model '%s': Nonzero G (except RG) line not supported yet", m->name);
    return false;
  }
  // The flags add up as integers, so a single usable value gives 1 and is rejected.
  if (r + l + g + c < 2) {
    devif_Error(circuit, "Model '%s': At least two of R,L,G,C must be specified and nonzero", m->name);
    return false;
  }
  return true;
}

} // namespace

int LTRAparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetInstanceField(circuit, id, value, instance);
  if (id != kLtraParamIc)
    return E_BADPARM;
  const RefArray<double>* vector = value->realVectorOrNull();
  const std::size_t n = vector ? vector->size() : 0;
  // One to four values are accepted, in the order v1, i1, v2, i2. A shorter vector leaves the
  // remaining fields as they are: the two values 1 and 0.5 set v1 and i1.
  if (n < 1 || n > 4)
    return E_BADPARM;
  LTRAinstance& line = ltraInstance(instance);
  double* targets[4] = {&line.v1, &line.i1, &line.v2, &line.i2};
  for (std::size_t k = 0; k < n; ++k)
    *targets[k] = (*vector)[k];
  return OK;
}

int LTRAmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, model);
  // The type flag is accepted but stores nothing, and LTRAmodAsk answers 1 for it.
  if (id == kLtraParamLtra)
    return OK;
  // The choice lies in the identifier, whose offset from the base is the stored code; the passed
  // value is not read.
  std::int32_t* field = flagField(ltraModel(model), id);
  if (!field)
    return E_BADPARM;
  *field = id - kLtraFlagBase;
  return OK;
}

int LTRAmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, model);
  if (id == kLtraParamLtra) {
    value->setInteger(1);
    return OK;
  }
  const std::int32_t* field = flagField(ltraModel(model), id);
  if (!field)
    return E_BADPARM;
  // A flag reads as 1 while its own code is the one in the shared field, so at most one flag of a
  // group answers 1.
  value->setInteger(*field == id - kLtraFlagBase ? 1 : 0);
  return OK;
}

int LTRAask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const LTRAinstance& line = ltraInstance(instance);
  if (id < PARAM_ID_DEVICE)
    return devif_GetInstanceField(circuit, id, value, instance);
  const std::int32_t nodes[4] = {line.p1, line.n1, line.p2, line.n2};
  // The node identifiers must stay consecutive and in the order of the array above, because the
  // difference is used as the index.
  if (id >= kLtraParamPosNode1 && id <= kLtraParamNegNode2) {
    value->setInteger(nodes[id - kLtraParamPosNode1]);
    return OK;
  }
  if (id < kLtraParamIp1 || id > kLtraParamIn2)
    return E_BADPARM;
  // The current identifiers are taken in pairs, one pair per port, and the parity of the offset
  // picks the terminal: the second of a pair reports the same branch current with its sign
  // reversed.
  const int branch = id <= kLtraParamIn1 ? line.branch1 : line.branch2;
  const double sign = (id - kLtraParamIp1) % 2 == 0 ? 1.0 : -1.0;
  // After an AC analysis the result is read from the right-hand side vectors, real and imaginary,
  // otherwise from the solution.
  if (circuit->sweepAnalysisType == AnalysisAC)
    value->setComplex(sign * static_cast<double>(circuit->rhs[branch]),
                      sign * static_cast<double>(circuit->rhsImag[branch]));
  else
    value->setReal(sign * static_cast<double>(circuit->solution[branch]));
  return OK;
}

int LTRAsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    LTRAmodel& model = ltraModel(m);
    circuit->currentInstanceName = m->name;
    // The DC form of an LC line uses r len as its series resistance, so a missing r has to be
    // zero.
    if (!model.given[ltraGivenR])
      model.r = 0;
    compactionTolerances(circuit, model);
    // An unset or unknown code is replaced here. This matters later, since delayedInterval and
    // delayedValue choose the weights by this mode.
    if (model.interpMode != ltraLinInterp && model.interpMode != ltraQuadInterp &&
        model.interpMode != ltraMixedInterp) {
      if (circuit->optionBlock->tryToCompact) {
        model.interpMode = ltraLinInterp;
        devif_Warning(circuit, "Lossy line model '%s': Using linear interpolation because TRYTOCOMPACT option specified",
                      m->name);
      } else {
        model.interpMode = ltraQuadInterp;
      }
    }
    if (model.stepLimitMode != ltraNoStepLimit)
      model.stepLimitMode = ltraStepLimit;
    if (model.controlMode != ltraFullControl && model.controlMode != ltraHalfControl)
      model.controlMode = ltraNoControl;
    if (!model.given[ltraGivenG])
      model.g = 0;
    if (!model.given[ltraGivenL])
      model.l = 0;
    if (!model.given[ltraGivenC])
      model.c = 0;
    // classify assigns a case when it finds a match, so a result from an earlier setup must be
    // cleared first.
    model.lineCase = 0;
    // A rejected model gets no branch equations, but the loop goes on so that the remaining models
    // are checked too and setup can still return OK. LTRAtemperature then stops with E_BADPARM at
    // that model.
    if (!classify(circuit, m))
      continue;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      LTRAinstance& line = ltraInstance(instance);
      circuit->currentInstanceName = instance->name;
      // A branch number other than zero comes from an earlier setup and is kept, so repeating
      // setup adds no second equation.
      if (line.branch1 == 0)
        if (int result = DEVcreateBranch(circuit, &line.branch1, instance->name, "p1", instance))
          return result;
      if (line.branch2 == 0)
        if (int result = DEVcreateBranch(circuit, &line.branch2, instance->name, "p2", instance))
          return result;
    }
  }
  return OK;
}

int LTRAbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  LTRAinstance& line = ltraInstance(instance);
  const int p1 = line.p1, n1 = line.n1, p2 = line.p2, n2 = line.n2, b1 = line.branch1, b2 = line.branch2;
  // The position in this table is the LtraEntry index under which the load functions write, so the
  // order must match that enumeration and the row and column tables in LTRAinstLoad.
  const int entries[ltraEntryCount][2] = {{b1, p1}, {b1, n1}, {b1, p2}, {b1, n2}, {b1, b1}, {b1, b2}, {b2, p1},
                                          {b2, n1}, {b2, p2}, {b2, n2}, {b2, b1}, {b2, b2}, {p1, b1}, {n1, b1},
                                          {p2, b2}, {n2, b2}, {p1, p1}, {n1, n1}, {p2, p2}, {n2, n2}};
  for (int k = 0; k < ltraEntryCount; ++k)
    line.cells[k] = bindInstanceCell(circuit, instance, entries[k][0], entries[k][1], pass);
  return OK;
}

int LTRAtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next) {
    LTRAmodel& model = ltraModel(m);
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    compactionTolerances(circuit, model);
    switch (model.lineCase) {
    case ltraLc:
    case ltraRlc:
      // With l = 250e-9, c = 100e-12 and len = 2, z0 is 50, y0 is 0.02 and td is 10e-9. classify
      // has made sure that both l and c are above zero.
      model.z0 = std::sqrt(model.l / model.c);
      model.y0 = 1 / model.z0;
      model.td = std::sqrt(model.c * model.l) * model.len;
      model.attenuation = 1;
      if (model.lineCase == ltraRlc) {
        model.alpha = 0.5 * model.r / model.l;
        model.beta = model.alpha;
        model.attenuation = std::exp(-model.td * model.alpha);
        // These totals balance the attenuated wave: h2Integral + attenuation = 1 and h3Integral +
        // attenuation = 0. A line at rest therefore passes the far current unchanged and the far
        // voltage cancels, which computeInputs relies on.
        if (model.alpha > 0) {
          model.h1Integral = -1;
          model.h2Integral = 1 - model.attenuation;
          model.h3Integral = -model.attenuation;
        } else if (model.alpha == 0) {
          model.h1Integral = model.h2Integral = model.h3Integral = 0;
        }
        // Needs td, alpha, beta and the compaction tolerances, so it comes after them.
        if (model.truncDontCut != ltraTruncDontCut)
          model.maxSafeStep = ltraMaxSafeStep(model);
      }
      break;
    case ltraRc:
      // These two constants are the a and b of ltraRcKernelValues. The totals below play the same
      // part as for the RLC line: with h2Integral = 1 and the others 0, a line at rest keeps i1 +
      // i2 = 0.
      model.cOverR = model.c / model.r;
      model.rcLenSq = model.r * model.len * model.len * model.c;
      model.h1Integral = 0;
      model.h2Integral = 1;
      model.h3Integral = 0;
      break;
    case ltraRg:
      break;
    default:
      // Ends the whole pass, so models further down the list are left without line constants.
      return E_BADPARM;
    }
    // Clears the coefficients, and the port histories below, so that values of an earlier run do
    // not enter the next one.
    for (YVector<double>* list : {&model.coeffs->h1, &model.coeffs->h2, &model.coeffs->h3})
      std::fill(list->begin(), list->end(), 0.0);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      LTRAinstance& line = ltraInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      for (YVector<double>* list : {&line.history->v1, &line.history->i1, &line.history->v2, &line.history->i2})
        std::fill(list->begin(), list->end(), 0.0);
    }
  }
  return OK;
}
