// CAP1 and CAP3 setup (defaults drawn from the model and the options, the
// inner nodes PP and BR with their collapse check), state assignment, matrix
// binding, the temperature pass and the initial conditions.
#include <array>
#include <cstddef>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/StateReservation.h"

namespace {

// Prepares the instances for loading: fills in what the user left open, makes or collapses the two
// inner nodes, binds matrix cells and right-hand side entries, and computes the
// temperature-dependent values. The setup must come before the binding, which reads the node
// numbers it settles. The temperature pass draws the defaults again and checks that the collapse
// decisions still hold, because the nodes are not remade there. Given flags decide throughout
// whether a user's value stands.
constexpr double kCelsiusToKelvin = 273.15;

// The defaults that come from the model, the job and the options.
void drawDefaults(Circuit* circuit, CAP1instance& c, const CAP1model& model) {
  // The pseudo-transient value falls back to the capacitance as entered, before model scale and
  // temperature.
  if (!c.given[cap13GivenPtaval])
    c.ptaval = c.capacitance;
  // The given flag stays clear after the copy, so a model value changed later reaches the instance
  // at the next temperature pass.
  if (!c.given[cap13GivenTc1])
    c.tc1 = model.tc1;
  if (!c.given[cap13GivenTc2])
    c.tc2 = model.tc2;
  if (!c.given[cap13GivenVc1])
    c.vc1 = model.vc1;
  if (!c.given[cap13GivenVc2])
    c.vc2 = model.vc2;
  // An instance's own mode wins. Otherwise a DC transfer analysis gets 0, and other analyses get
  // the option's mode.
  if (!c.given[cap13GivenIcmode])
    c.icmode = circuit->analysisMode == AnalysisDCTransfer ? 0 : circuit->optionBlock->initCondMode;
  // Needs icmode settled just above. A given "ic" with mode 1 yields a branch, while with mode 2
  // it yields none and is handled through icForce.
  if (!c.given[cap13GivenBranch])
    c.branch = c.given[cap13GivenIc] && c.icmode == 1 ? 1.0 : 0.0;
}

// PP behind the series resistance, P without one; BR the branch current of a
// forced initial condition, ground without one.
std::array<InternalNodeRule, 2> innerNodeRules(CAP1instance& c) {
  // The rules point into the instance and evaluate their conditions at once, so they must be built
  // after drawDefaults has settled the branch value.
  return {{{&c.posNode, &c.innerNode, "PP", c.esr == 0, "ESR==0"},
           {&c.groundNode, &c.branchNode, "BR", c.branch == 0, "!(BRANCH)"}}};
}
constexpr int kInnerNodeKinds[2] = {1, 0}; // a voltage node, a branch current

// Collapsed inner nodes first, then an inner node still unknown is made. 0,
// or the node table's failure.
int makeInnerNodes(Circuit* circuit, DEVinstance* instance, CAP1instance& c) {
  const auto rules = innerNodeRules(c);
  // An inner node that already has a number is kept, so running the setup again does not replace
  // it.
  for (const InternalNodeRule& rule : rules)
    if (rule.collapsed && *rule.inner == 0)
      *rule.inner = *rule.outer;
  for (std::size_t k = 0; k < rules.size(); ++k) {
    const InternalNodeRule& rule = rules[k];
    // The collapsed test is needed besides the zero test: a collapsed node may rightly be 0, as
    // when P is ground or there is no branch.
    if (*rule.inner != 0 || rule.collapsed)
      continue;
    int made = -1;
    const int result =
        devif_MakeInternalNode(circuit, instance->name, rule.suffix, "", kInnerNodeKinds[k], &made, instance);
    // The node number decides, not the result code. An OK without a usable number is turned into
    // E_NOMEM.
    if (made <= 0) // the node cannot be made: the setup fails rather than go on without it
      return result != OK ? result : E_NOMEM;
    *rule.inner = made;
  }
  checkInternalNodes(circuit, instance, rules);
  return OK;
}

} // namespace

int CAP13setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    // The model comes first because drawDefaults copies coefficients from it into each instance.
    devif_DefaultModelFields(circuit, m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      CAP1instance& c = cap13Instance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      drawDefaults(circuit, c, cap13Model(m));
      c.groundNode = 0;
      if (int result = makeInnerNodes(circuit, instance, c))
        return result;
    }
  }
  return OK;
}

int CAP1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  instance->firstState = reserveStateBlock({64, 8}, {112, 16}, {112, 16}, circuit->precisionMode == PrecisionQuad,
                                           circuit->precisionMode == PrecisionExtended, nextState);
  return OK;
}

int CAP13bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  CAP1instance& c = cap13Instance(instance);
  c.quadBound = 0; // a new matrix: the binary128 cells are looked up again
  const int p = c.posNode, n = c.negNode, pp = c.innerNode, br = c.branchNode;
  // The cells are filled by position, so this order must match the entry enumeration. With PP
  // collapsed onto P, the four pairs made of p and pp name the same row and column.
  const int entries[cap13EntryCount][2] = {{br, br}, {br, n}, {br, pp}, {n, n},   {pp, n}, {n, pp},
                                           {p, p},   {pp, p}, {p, pp},  {pp, pp}, {n, br}, {pp, br}};
  // Without a branch the cells from cap13NBr on are not bound and must not be used.
  const int count = c.branch != 0 ? cap13EntryCount : cap13NBr;
  for (int k = 0; k < count; ++k)
    c.cells[k] = bindInstanceCell(circuit, instance, entries[k][0], entries[k][1], pass);
  const int core = instance->loadPartition;
  c.posRhs = devif_GetRhsIndexMP(circuit, core, p, pass);
  c.negRhs = devif_GetRhsIndexMP(circuit, core, n, pass);
  c.innerRhs = devif_GetRhsIndexMP(circuit, core, pp, pass);
  c.branchRhs = devif_GetRhsIndexMP(circuit, core, br, pass);
  return OK;
}

int CAP13temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    CAP1model& model = cap13Model(m);
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    // The model's tnom is in Celsius and is converted; the option's value is taken as it is,
    // already in kelvin.
    const double nominal =
        model.given[cap13ModelGivenTnom] ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
    double temperature = circuit->temperature;
    if (model.given[cap13ModelGivenTRelGlobal])
      temperature += model.tRelGlobal;
    // Assigned last, so an absolute temperature overrides the offset: with the circuit at 300.15,
    // an offset of 10 gives 310.15, but t_abs 50 gives 323.15.
    if (model.given[cap13ModelGivenTAbs])
      temperature = model.tAbs + kCelsiusToKelvin;
    model.icResInverse = 1.0 / circuit->optionBlock->icRes;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      CAP1instance& c = cap13Instance(instance);
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      devif_DefaultInstanceFields(circuit, instance);
      drawDefaults(circuit, c, model);
      // The check stands before "&& clean" so that it still runs for the remaining instances after
      // one has failed.
      clean = checkCollapseSinceSetup(circuit, instance, innerNodeRules(c)) && clean;
      // A given instance temperature replaces the whole sum, including dtemp.
      const double ti = c.given[cap13GivenTemp] ? c.temp + kCelsiusToKelvin : temperature + c.dtemp;
      const double dT = ti - nominal;
      // With scale 1, capacitance 1e-12, tc1 1e-3, tc2 1e-6 and dT 100, the factor is 1 + 100 *
      // (0.001 + 0.0001) = 1.11, giving 1.11e-12.
      c.capTemp = model.scale * c.capacitance * (1 + dT * (c.tc1 + c.tc2 * dT));
      // Zero stands for no series resistance and avoids a division by zero.
      c.esrInverse = c.esr != 0 ? 1.0 / c.esr : 0.0;
      c.icForce = c.branch != 0 || (c.icmode == 2 && c.given[cap13GivenIc]) ? 1.0 : 0.0;
    }
  }
  return clean ? OK : ER_GENERAL;
}

int CAP13initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      CAP1instance& c = cap13Instance(instance);
      // The voltage is taken between the outer terminals. The given flag is not set, so a later
      // call takes the voltage from the solution of that time.
      if (!c.given[cap13GivenIc])
        c.ic = static_cast<double>(circuit->rhs[c.posNode] - circuit->rhs[c.negNode]);
    }
  return OK;
}
