// The JFET's setup (internal drain and source nodes behind the series
// resistances), state reservation, matrix binding, node renumbering, initial
// conditions, model audit and temperature pass.
#include <array>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/jfet/Jfet.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/RangeAudit.h"
#include "devices/support/StateReservation.h"
#include "platform/support/YList.h"
#include "platform/support/YVector.h"

namespace {

constexpr double kCelsiusToKelvin = 273.15;
constexpr double kBoltzmannOverCharge = 8.61708691805813e-05; // V/K
constexpr double kInverseSqrt2 = 0.707106781186547;
constexpr double kSaturationFloor = 1e-30;

// The silicon energy gap (eV) at temperature t.
double energyGap(double t) { return 1.16 - 7.02e-4 * t * t / (t + 1108); }

// Defaults of the parameters not given; a channel-type flag counts only when
// it was given.
void applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  devif_DefaultModelFields(circuit, m);
  JFET2_model& model = jfetModel(m);
  // Clearing a flag that was not given keeps a leftover value from choosing the channel type:
  // JFET2temperature takes the polarity from pjf alone.
  if (!model.given[jfetGivenNjf])
    model.njf = 0;
  if (!model.given[jfetGivenPjf])
    model.pjf = 0;
}

// The internal source and drain behind RS and RD.
std::array<InternalNodeRule, 2> seriesResistanceRules(JFET2_instance& j, const JFET2_model& model) {
  // Each rule carries the addresses of the instance's two node fields and a flag for a resistance
  // of exactly 0, evaluated when the rule is built. The model defaults must therefore be in place
  // before this call. With both resistances present, listing the source first gives SP a lower
  // node number than DP.
  return {{{&j.sourceNode, &j.sourcePrimeNode, "SP", model.rs == 0, "RS==0"},
           {&j.drainNode, &j.drainPrimeNode, "DP", model.rd == 0, "RD==0"}}};
}

void addFinding(const DEVinstance* instance, int code, const char* parameter, const char* text,
                YList<AuditEntry>* audit) {
  AuditEntry entry(instance->name);
  entry.code = code;
  entry.parameterName = YString(parameter);
  entry.condition = YString(text);
  audit->add(entry);
}

} // namespace

// Fills rows with the (row, column) node pair of each matrix entry. The sequence must match the
// jfetDpSp ... jfetGG indices, because JFET2bindMatrix stores cell k in elements[k] and
// JFET2acLoad addresses the cells by those names; a swapped pair would stamp a conductance into
// the wrong cell.
void jfetEntryNodes(const JFET2_instance& j, int (&rows)[jfetEntryCount][2]) {
  const int d = j.drainNode, g = j.gateNode, s = j.sourceNode, sp = j.sourcePrimeNode, dp = j.drainPrimeNode;
  const int pairs[jfetEntryCount][2] = {{dp, sp}, {sp, dp}, {d, dp}, {dp, d},  {d, d},  {s, sp}, {sp, s}, {s, s},
                                        {sp, sp}, {g, sp},  {sp, g}, {dp, dp}, {g, dp}, {dp, g}, {g, g}};
  for (int k = 0; k < jfetEntryCount; ++k) {
    rows[k][0] = pairs[k][0];
    rows[k][1] = pairs[k][1];
  }
}

namespace {

// The instance's values at its temperature; false when a message was listed.
bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const JFET2_model& model, double ambient,
                         double nominal) {
  JFET2_instance& j = jfetInstance(instance);
  // A temperature given on the instance is in Celsius and replaces both the ambient and dtemp: 27
  // gives 300.15 K. Otherwise dtemp is an offset on an ambient already in kelvin.
  j.devTemp = j.given[jfetGivenTemp] ? j.temp + kCelsiusToKelvin : ambient + j.dtemp;
  const double t = j.devTemp;
  const double vt = kBoltzmannOverCharge * t;
  j.nVt = model.n * vt;
  j.nrVt = model.nr * vt;
  const double dT = t - nominal;
  j.vtoT = model.vto + model.vtotc * dT;
  // betatce acts as a percentage per degree, compounded: -0.5 over 50 degrees gives 1.01^-25,
  // about 0.78 of beta.
  j.betaT = model.beta * std::pow(1.01, model.betatce * dT);
  const double r = t / nominal;
  // At the nominal temperature r is 1, so both factors are 1 and isT equals is.
  j.isT = model.is * std::exp((r - 1) * 1.11 / j.nVt) * std::pow(r, model.xti / model.n);
  // vcrit below divides by isT, so it must be above 0 by then; the negated test also catches a
  // NaN.
  if (!(j.isT > 0))
    j.isT = kSaturationFloor;
  j.isrT = model.isr * std::exp((r - 1) * 1.11 / j.nrVt) * std::pow(r, model.xti / model.nr);
  // At r = 1 the logarithm is 0 and the two gaps cancel, leaving pb. The potential falls as the
  // device heats: pb = 1 V at 300.15 K becomes about 0.90 V at 400.15 K.
  j.pbT = r * model.pb - 3 * vt * std::log(r) - r * energyGap(nominal) + energyGap(t);
  bool clean = true;
  // Written as a negation so that a NaN is reported too. The remaining values are still computed,
  // and the caller learns of the failure from the result.
  if (!(j.pbT > 0)) {
    devif_Error(circuit, "Instance '%s':%s", instance->name,
                "Parameter PB is too small at this temperature.\nIncrease PB or lower temperature to resolve");
    clean = false;
  }
  j.fcPbT = j.pbT * model.fc;
  // The depletion charge per unit of capacitance at v = fcPbT, where the linear continuation takes
  // over. The power form divides by 1 - m, so m = 1 needs the logarithm. For pbT = 1, fc = 0.5 and
  // m = 0.5 it is (1 - sqrt(0.5)) / 0.5, about 0.586.
  j.capF1T = model.m != 1 ? j.pbT * (1 - std::pow(1 - model.fc, 1 - model.m)) / (1 - model.m)
                          : -j.pbT * std::log(1 - model.fc);
  // The voltage above which junction steps are limited. With isT = 1e-14 at 300.15 K it is about
  // 0.73 V.
  j.vcrit = vt * std::log(kInverseSqrt2 * vt / j.isT);
  j.vt = vt;
  // The factor is 1 at the nominal temperature, where pbT equals pb, and grows as pbT falls. With
  // pb = 1, pbT = 0.90, m = 0.5 and 100 degrees of rise it is 1 + 0.5 * (0.04 + 0.10), or 1.07.
  const double k = 1 + model.m * ((t - nominal) * 4e-4 + 1 - j.pbT / model.pb);
  j.cgsT = model.cgs * k;
  j.cgdT = model.cgd * k;
  // Carries the sign of the channel type, so the model's polarity must be set before this runs.
  // The instance's own multiplier is not included; the AC load, noise and probes apply it
  // separately.
  j.loadScale = j.mult * j.area * model.polarity;
  return clean;
}

} // namespace

int JFET2setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    // The defaults come first because the node rules read rs and rd. The first instance whose
    // nodes cannot be assigned ends the setup with its error code, leaving later instances and
    // models untouched.
    applyModelDefaults(circuit, m);
    const JFET2_model& model = jfetModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      JFET2_instance& j = jfetInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      const auto rules = seriesResistanceRules(j, model);
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
      checkInternalNodes(circuit, instance, rules);
    }
  }
  return OK;
}

// Reserves the instance's state slots according to the precision mode; the extended and quad modes
// share one slot count. firstState becomes the base to which the kJfetState offsets are added, and
// nextState is handed on for the reservation to work with.
int JFET2assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  constexpr int wide = kJfetStateSlotsWide * 8;
  instance->firstState =
      reserveStateBlock({kJfetStateSlotsDouble * 8, 8}, {wide, 16}, {wide, 16},
                        circuit->precisionMode == PrecisionQuad, circuit->precisionMode == PrecisionExtended, nextState);
  return OK;
}

// Looks up the matrix cells and right-hand-side positions from the node numbers held at the time
// of the call. The internal nodes must already be assigned, and a later change of node numbers
// needs a new binding.
int JFET2bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  JFET2_instance& j = jfetInstance(instance);
  j.quadElementsBound = 0; // a new matrix: the binary128 cells are looked up again
  int rows[jfetEntryCount][2];
  jfetEntryNodes(j, rows);
  for (int k = 0; k < jfetEntryCount; ++k)
    j.elements[k] = bindInstanceCell(circuit, instance, rows[k][0], rows[k][1], pass);
  const int core = instance->loadPartition;
  j.drainRhs = devif_GetRhsIndexMP(circuit, core, j.drainNode, pass);
  j.gateRhs = devif_GetRhsIndexMP(circuit, core, j.gateNode, pass);
  j.sourceRhs = devif_GetRhsIndexMP(circuit, core, j.sourceNode, pass);
  j.sourcePrimeRhs = devif_GetRhsIndexMP(circuit, core, j.sourcePrimeNode, pass);
  j.drainPrimeRhs = devif_GetRhsIndexMP(circuit, core, j.drainPrimeNode, pass);
  return OK;
}

int JFET2renumberNodes(Circuit*, DEVinstance* instance, const int* table) {
  // Covers the three terminals and the two internal nodes. Equal numbers stay equal, as they read
  // the same table entry; the table needs an entry for each number held here.
  std::int32_t* nodes = CKTinstanceNodeNumbers(instance);
  for (int k = 0; k < 5; ++k)
    nodes[k] = table[nodes[k]];
  return OK;
}

int JFET2internalNodeNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  // These name the gate and drain current tests, not circuit nodes. Their order must follow the
  // trace positions of JFET2convTest: 0 for the gate, 1 for the drain.
  names->clear();
  names->push_back(devif_InternString(circuit, "BIG"));
  names->push_back(devif_InternString(circuit, "BID"));
  return OK;
}

int JFET2initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      JFET2_instance& j = jfetInstance(instance);
      // Voltages not given are taken between the external terminals, not the prime nodes: 3 V at
      // the drain and 0.5 V at the source give 2.5. The given flag stays clear, so another call
      // reads the voltages afresh.
      if (!j.given[jfetGivenIcvds])
        j.icvds = static_cast<double>(circuit->rhs[j.drainNode] - circuit->rhs[j.sourceNode]);
      if (!j.given[jfetGivenIcvgs])
        j.icvgs = static_cast<double>(circuit->rhs[j.gateNode] - circuit->rhs[j.sourceNode]);
    }
  return OK;
}

void JFET2modelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const JFET2_model& model = jfetModel(instance->model);
  auditValueRange(instance, "CGD", model.cgd, audit);
  auditValueRange(instance, "CGS", model.cgs, audit);
  // Exactly 0 is left out because it means no resistor. A value such as 1e-9 is listed, as is a
  // negative one; 1e-7 itself is not.
  if (model.rd != 0 && model.rd < 1e-7)
    addFinding(instance, 7, "RD", "RD < 1e-07", audit);
  if (model.rs != 0 && model.rs < 1e-7)
    addFinding(instance, 7, "RS", "RS < 1e-07", audit);
}

// A listed message stops the analysis: a junction potential at or below 0
// leaves the depletion charges without meaning.
int JFET2temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    applyModelDefaults(circuit, m);
    JFET2_model& model = jfetModel(m);
    // Set before the instance loop, since loadScale multiplies by it.
    model.polarity = model.pjf ? -1.0 : 1.0;
    // The model's own temperature, in Celsius, takes precedence over the circuit's, which is in
    // kelvin.
    const double ambient = model.given[jfetGivenTAbs] ? model.tAbs + kCelsiusToKelvin
                                                      : circuit->temperature + model.tRelGlobal;
    const double nominal = model.tnom + kCelsiusToKelvin;
    // Constants of the capacitance above fc pb, (v m / pb + capF3) / capF2. For fc = m = 0.5 they
    // are 0.354 and 0.25; at v = 0.5 and pb = 1 this gives 0.5 / 0.354 = 1.414, which meets the
    // depletion law's 1 / sqrt(0.5).
    model.capF2 = std::pow(1 - model.fc, model.m + 1);
    model.capF3 = 1 - (model.m + 1) * model.fc;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      devif_DefaultInstanceFields(circuit, instance);
      // The call stands before "&& clean" here and on the next line so that it runs even after an
      // earlier failure. Reversed, one bad instance would leave the later ones without temperature
      // values or messages.
      clean = checkCollapseSinceSetup(circuit, instance, seriesResistanceRules(jfetInstance(instance), model)) && clean;
      clean = instanceTemperature(circuit, instance, model, ambient, nominal) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}
