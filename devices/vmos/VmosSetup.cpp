// The VMOS setup (defaults and the internal nodes behind the three series
// resistances), matrix binding, temperature pass and model audit.
#include <array>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/vmos/Vmos.h"
#include "platform/support/YList.h"

// Prepares VMOS instances for loading in separate passes. Setup fills defaults and assigns the
// internal nodes, binding then looks up matrix cells and right-hand-side rows for those nodes, and
// the temperature pass turns model parameters into the values used at each instance's temperature.
// Binding must follow setup, since it reads d.nodes. The order of this table is a contract with
// vmosCellValues: entry k names the row and column of cells[k], so entry 0, internal source by
// internal drain, receives -gds.
const VmosCell kVmosCells[kVmosCellCount] = {
    {vmosSp, vmosDp}, {vmosSp, vmosB},  {vmosB, vmosDp},  {vmosDp, vmosB},  {vmosB, vmosB},
    {vmosGp, vmosB},  {vmosB, vmosSp},  {vmosB, vmosGp},  {vmosSp, vmosGp}, {vmosDp, vmosGp},
    {vmosDp, vmosSp}, {vmosGp, vmosSp}, {vmosGp, vmosDp}, {vmosDp, vmosDp}, {vmosD, vmosDp},
    {vmosDp, vmosD},  {vmosD, vmosD},   {vmosSp, vmosSp}, {vmosS, vmosSp},  {vmosSp, vmosS},
    {vmosS, vmosS},   {vmosGp, vmosGp}, {vmosG, vmosGp},  {vmosGp, vmosG},  {vmosG, vmosG}};

namespace {

// "nmos" and "pmos" that were not given are clear.
void clearUngivenFlags(VMOS_model& model) {
  // With neither flag given both end at 0, which VMOStemperature turns into type +1, the n-channel
  // case.
  if (!model.given[vmosGiven_nmos])
    model.nmos = 0;
  if (!model.given[vmosGiven_pmos])
    model.pmos = 0;
}

// A zero resistance joins its internal node to the terminal.
std::array<InternalNodeRule, 3> seriesResistanceRules(VMOS_instance& d, const VMOS_model& model) {
  // The rules point into d.nodes so that setup can assign the internal nodes through them. The
  // temperature pass rebuilds them to compare the present resistances with the collapse made at
  // setup.
  return {{{&d.nodes[vmosG], &d.nodes[vmosGp], "gate", model.rg == 0, "RG==0"},
           {&d.nodes[vmosS], &d.nodes[vmosSp], "source", model.rs == 0, "RS==0"},
           {&d.nodes[vmosD], &d.nodes[vmosDp], "drain", model.rd == 0, "RD==0"}}};
}

} // namespace

int VMOSsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    devif_DefaultModelFields(circuit, m);
    VMOS_model& model = vmosModel(m);
    clearUngivenFlags(model);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      VMOS_instance& d = vmosInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      // The defaults must be in place first, because the rules test rg, rs and rd.
      const auto rules = seriesResistanceRules(d, model);
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
      checkInternalNodes(circuit, instance, rules);
    }
  }
  return OK;
}

int VMOSbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  VMOS_instance& d = vmosInstance(instance);
  d.quadElementsFound = 0; // a new matrix: the binary128 cells are looked up again
  // Where an internal node is joined to its terminal, several cells name the same row and column:
  // with rd 0, cells 13 to 16 all fall on the drain diagonal.
  for (int k = 0; k < kVmosCellCount; ++k)
    d.elements[k] =
        bindInstanceCell(circuit, instance, d.nodes[kVmosCells[k].row], d.nodes[kVmosCells[k].column], pass);
  for (int k = 0; k < vmosNodeCount; ++k)
    d.rhsRows[k] = devif_GetRhsIndexMP(circuit, instance->loadPartition, d.nodes[k], pass);
  return OK;
}

namespace {

// This is the quotient of the two constants below, so the three must change together; at 300.15 K
// it gives a thermal voltage of about 0.02586 V.
constexpr double kBoltzmannOverCharge = 8.61708691805813e-5; // V/K
constexpr double kBoltzmann = 1.3806226e-23;                 // J/K
constexpr double kCharge = 1.6021918e-19;                    // C
constexpr double kInverseReference = 0.00333166749958354;    // 1/300.15 K
constexpr double kCelsiusToKelvin = 273.15;
constexpr double kInverseTwoPi = 0.159154943091895;
constexpr double kSqrt2 = 1.4142135623730951;

// Silicon band gap in eV at t kelvin, about 1.115 at 300.15 K.
double energyGap(double t) { return 1.16 - 7.02e-4 * t * t / (t + 1108); }

// The gate-drain charge terms at zero gate-drain voltage, subtracted by the
// load so that the charge is 0 there.
double gateDrainChargeOffset(const VMOS_model& model) {
  // Integrating the arctangent capacitance gives these arctangent and logarithm terms. A sharpness
  // of 0 is handled apart because the logarithm is divided by it; the term's limit there is 0.
  // With vtcgd and both sharpnesses 1, the result is about 0.1397 (cgdmax - cgdmin).
  const double u = model.vtcgd;
  const double x1 = model.xg1cgd, x2 = model.xg2cgd;
  const double q1 =
      x1 != 0 ? model.cgdmin * (2 * u * std::atan(-x1 * u) + std::log(1 + x1 * x1 * u * u) / x1) * kInverseTwoPi : 0;
  const double q2 =
      x2 != 0 ? model.cgdmax * (2 * u * std::atan(x2 * u) - std::log(1 + x2 * x2 * u * u) / x2) * kInverseTwoPi : 0;
  return q1 + q2;
}

// What the instances of a model start from.
struct VmosModelTemperature {
  double tnom, vtnom, gapNominal;
  double pbo, phio;
  double cbdNom, cbsNom, cjswNom;
  double a;    // 1 - fc
  double A, B; // a^-mj, a^-mjsw
  double G, W; // the depletion-charge integrals up to fc
};

// Carries the parameters from tnom back to 300.15 K, from where instanceTemperature takes them to
// T. At a tnom of 300.15 K, pb, phi and the capacitances pass through practically unchanged.
VmosModelTemperature modelTemperature(const Circuit* circuit, const VMOS_model& model) {
  VmosModelTemperature w{};
  // A given tnom is in Celsius and is converted; the circuit's nomTemp is used as it stands.
  w.tnom = model.given[vmosGiven_tnom] ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
  const double fact1 = w.tnom * kInverseReference;
  w.vtnom = w.tnom * kBoltzmannOverCharge;
  w.gapNominal = energyGap(w.tnom);
  const double pbfact1 =
      -2 * w.vtnom *
      (1.5 * std::log(fact1) + kCharge * (-w.gapNominal / (2 * kBoltzmann * w.tnom) + 1.34544423989415e20));
  w.pbo = (model.pb - pbfact1) / fact1;
  const double x = 4e-4 * (w.tnom - 300.15) - (model.pb - w.pbo) / w.pbo;
  w.cbdNom = model.cbd / (1 + model.mj * x);
  w.cbsNom = model.cbs / (1 + model.mj * x);
  w.cjswNom = model.cjsw / (1 + model.mjsw * x);
  w.phio = (model.phi - pbfact1) / fact1;
  // fc must stay below 1 for the logarithm to exist. With fc 0.5 and mj 0.5, A is 1.4142.
  w.a = 1 - model.fc;
  const double lnA = std::log(w.a);
  w.A = std::exp(-model.mj * lnA);
  w.B = std::exp(-model.mjsw * lnA);
  // A grading of exactly 1 would give 0/0, so its limit -ln(a) is used: 0.6931 for fc 0.5, against
  // 0.5858 at mj 0.5.
  w.G = model.mj == 1 ? -lnA : (1 - w.A * w.a) / (1 - model.mj);
  w.W = model.mjsw == 1 ? -lnA : (1 - w.B * w.a) / (1 - model.mjsw);
  return w;
}

void instanceTemperature(const Circuit* circuit, const VMOS_model& model, const VmosModelTemperature& w,
                         VMOS_instance& d) {
  const double type = model.type;
  // A temperature given on the instance overrides the circuit's, and dtemp is then ignored.
  d.T = d.given[vmosGivenTemp] ? d.temp + kCelsiusToKelvin : circuit->temperature + d.dtemp;
  const double T = d.T;
  d.vt = T * kBoltzmannOverCharge;
  const double fact2 = T * kInverseReference;
  const double gap = energyGap(T);
  const double pbfact =
      -2 * d.vt * (1.5 * std::log(fact2) + kCharge * (-gap / (2 * kBoltzmann * T) + 1.3454442398941463e20));
  d.tPhi = fact2 * w.phio + pbfact;
  // The body term at phi is taken out, half the gap and potential shifts are added, and tVto puts
  // the body term back at tPhi. At T equal to tnom this returns vto to rounding.
  d.tVbi = model.vto - type * model.gamma * std::sqrt(model.phi) + 0.5 * (w.gapNominal - gap) +
           0.5 * type * (d.tPhi - model.phi);
  d.tVto = d.tVbi + type * model.gamma * std::sqrt(d.tPhi);
  d.tSatCur = model.is * std::exp(-gap / d.vt + w.gapNominal / w.vtnom);
  d.tBulkPot = fact2 * w.pbo + pbfact;
  const double y = 4e-4 * (T - 300.15) - (d.tBulkPot - w.pbo) / w.pbo;
  d.czbd = model.given[vmosGiven_cbd] ? w.cbdNom * (1 + model.mj * y) : 0;
  d.czbs = model.given[vmosGiven_cbs] ? w.cbsNom * (1 + model.mj * y) : 0;
  d.czbdsw = d.czbssw = model.given[vmosGiven_cjsw] ? w.cjswNom * (1 + model.mjsw * y) : 0;
  d.tDepCap = model.fc * d.tBulkPot;
  // Without a saturation current the junctions never need limiting.
  d.vcritSource = d.vcritDrain = d.tSatCur > 0 ? d.vt * std::log(d.vt / (kSqrt2 * d.tSatCur)) : 1e100;
  const double fc = model.fc;
  // Beyond tDepCap the charge continues as f4 + v (f2 + f3 v / 2). The coefficients make charge
  // and capacitance continuous there: f2 + f3 tDepCap equals czb A + czbsw B, and f4 absorbs the
  // remaining charge difference.
  const auto coefficients = [&](double czb, double czbsw, double* f2, double* f3, double* f4) {
    *f2 = (czb * w.A * (1 - (model.mj + 1) * fc) + czbsw * w.B * (1 - (model.mjsw + 1) * fc)) / w.a;
    *f3 = (czb * w.A * model.mj + czbsw * w.B * model.mjsw) / (w.a * d.tBulkPot);
    *f4 = d.tBulkPot * (czb * w.G + czbsw * w.W) - d.tDepCap * (*f2 + 0.5 * *f3 * d.tDepCap);
  };
  coefficients(d.czbd, d.czbdsw, &d.f2d, &d.f3d, &d.f4d);
  coefficients(d.czbs, d.czbssw, &d.f2s, &d.f3s, &d.f4s);
  const double dT = T - w.tnom;
  // Only rd varies with temperature, hence a conductance per instance: rd 0.1, tc1rd 0.01, tc2rd 0
  // and dT 10 give 1/0.11, about 9.09 S. An rd of 0 gives 0, its nodes being joined.
  d.gdT = model.rd != 0 ? 1 / (model.rd * (1 + dT * (model.tc1rd + model.tc2rd * dT))) : 0;
  const double ratio = T / w.tnom;
  // Beta falls as the 1.5th power of T/tnom; a ratio of 1.1 leaves about 0.867 kp.
  d.beta = model.kp / (ratio * std::sqrt(ratio));
}

} // namespace

int VMOStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    VMOS_model& model = vmosModel(m);
    clearUngivenFlags(model);
    model.type = model.pmos ? -1.0 : 1.0;
    model.gdChargeOffset = gateDrainChargeOffset(model);
    model.gateConductance = model.rg != 0 ? 1 / model.rg : 0;
    model.sourceConductance = model.rs != 0 ? 1 / model.rs : 0;
    const VmosModelTemperature w = modelTemperature(circuit, model);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1;
      devif_DefaultInstanceFields(circuit, instance);
      VMOS_instance& d = vmosInstance(instance);
      // The check stands left of && so that it still runs for later instances after one has
      // failed; the failure is returned at the end.
      clean = checkCollapseSinceSetup(circuit, instance, seriesResistanceRules(d, model)) && clean;
      instanceTemperature(circuit, model, w, d);
    }
  }
  return clean ? OK : ER_GENERAL;
}

void VMOSmodelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const VMOS_model& model = vmosModel(instance->model);
  const struct {
    double value;
    const char* name;
    const char* text;
  } checks[] = {{model.rd, "RD", "RD < 1e-07"}, {model.rg, "RG", "RG < 1e-07"}, {model.rs, "RS", "RS < 1e-07"}};
  // Zero is exempt because it means no resistor; a negative value is reported too. Each offending
  // resistance gets its own entry.
  for (const auto& c : checks)
    if (c.value != 0 && c.value < 1e-7) {
      AuditEntry entry(instance->name);
      entry.code = 7;
      entry.parameterName = YString(c.name);
      entry.condition = YString(c.text);
      audit->add(entry);
    }
}
