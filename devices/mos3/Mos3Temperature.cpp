// The level-3 temperature pass: the values derived from the doping, then each
// instance's values at its temperature and the drain-current constants; and
// the model audit. The charge-model variant shares the pass; its flat-band
// voltage reads the oxide capacitance, work-function difference and
// threshold kept in the model.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "devices/mos/MosTemperature.h"
#include "devices/mos3/Mos3.h"
#include "devices/mos3/Mos3SeriesCollapse.h"
#include "platform/support/YList.h"

namespace {

constexpr double kNarrowWidth = 1.62725567893429e-10; // pi eps_si / 2
constexpr double kStaticFeedback = 8.15e-22;

// The flags are passed by position, so this order must follow the fields of MosTemperatureGiven.
MosTemperatureGiven givenFlags(const MOS3_model& model) {
  const auto g = [&](int k) { return model.given[k] != 0; };
  return {g(mos3Given_tnom), g(mos3Given_t_rel_global), g(mos3Given_t_abs), g(mos3Given_kp),
          g(mos3Given_pbsw), g(mos3Given_rd),           g(mos3Given_rs),    g(mos3Given_rg),
          g(mos3Given_rb),   g(mos3Given_rsh),          g(mos3Given_cbd),   g(mos3Given_cbs)};
}

// The doping-derived values; effAlpha, effGamma and xd go to the model.
MosDopingValues doping(MOS3_model& model, const MosModelTemperature& w) {
  using namespace mos_temperature;
  // The model's own phi, vt0 and gamma are the starting values, and they stand unless a usable
  // doping was given.
  MosDopingValues v{model.phi, model.vt0, model.gamma, 0};
  // These are reset on every pass, so that a rerun with changed parameters does not keep values
  // derived earlier.
  model.effAlpha = model.alpha;
  model.effGamma = model.gamma;
  model.xd = 0;
  double nsubEff = model.nsub;
  // The factor 1e6 converts the doping from per cubic centimetre to per cubic metre, so 1e15
  // becomes 1e21. A doping no higher than the intrinsic density derives nothing, and leaves a cj
  // that was not given at zero.
  if (model.given[mos3Given_nsub] && model.nsub * 1e6 <= kIntrinsicDensity) {
    nsubEff = 0;
  } else if (model.given[mos3Given_nsub]) {
    // The floor of 0.1 applies only to a derived phi and keeps the square root taken below well
    // defined. A given phi is used as it is.
    v.phi = model.given[mos3Given_phi] ? model.phi
                                       : std::max(0.1, 2 * kBoltzmannOverCharge * w.tnom * std::log(model.nsub * kPhiDoping));
    const double eg = w.gapNominal;
    // A tpg of 0 selects a fixed gate work function. Otherwise the product of tpg and type picks
    // the band edge: +1 gives 3.25, and -1 gives 3.25 plus the gap.
    const double wkfng = model.tpg == 0 ? 3.2 : 3.25 + 0.5 * eg - 0.5 * eg * model.tpg * model.type;
    model.workFunctionDiff = wkfng - (3.25 + 0.5 * eg + 0.5 * v.phi * model.type);
    model.effGamma = model.given[mos3Given_gamma] ? model.gamma : std::sqrt(model.nsub * kCharge * kGammaDoping) / w.cox;
    // This needs phi, the work-function difference and effGamma already settled, so it must follow
    // them. With type 1, tpg 1, a gap of 1.12, phi 0.64, gamma 0.5 and no nss, the difference is
    // -0.88 and the threshold -0.88 + 0.4 + 0.64 = 0.16.
    v.vt0 = model.given[mos3Given_vt0] ? model.vt0
                                       : model.workFunctionDiff - model.nss * kCharge * 1e4 / w.cox +
                                             (std::sqrt(v.phi) * model.effGamma + v.phi) * model.type;
    model.effAlpha = kAlphaDoping / (model.nsub * kCharge);
    model.xd = std::sqrt(model.effAlpha);
  }
  v.gamma = model.effGamma;
  model.effVt0 = v.vt0;
  v.cj = model.given[mos3Given_cj] ? model.cj : std::sqrt(nsubEff * kCharge * kJunctionDoping / model.pb);
  return v;
}

} // namespace

// A channel without length is no device: its listed message stops the
// analysis instead of letting the load divide by it.
int MOS3temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    MOS3applyModelDefaults(circuit, m);
    MOS3_model& model = mos3Model(m);
    const MosTemperatureGiven given = givenFlags(model);
    const MosModelTemperature w = mosModelTemperature(circuit, m->name, model, given);
    model.oxideCapFactor = w.cox;
    const MosDopingValues values = doping(model, w);
    model.narrowFactor = model.delta * kNarrowWidth / w.cox;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MOS3_instance& d = mos3Instance(instance);
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      MOS3applyInstanceDefaults(circuit, instance);
      // The call stands left of the && on purpose: with clean first, one failure would skip the
      // check for every later instance. The next call follows the same rule, and there a skip
      // would also lose the instance's temperature values.
      clean = checkCollapseSinceSetup(circuit, instance, mosSeriesRules(d, mos3SeriesCollapse(circuit, model, d))) &&
              clean;
      clean = mosInstanceTemperature(circuit, instance->name, model, d, d.given[mosGivenTemp] != 0, w, values, given,
                                     false) &&
              clean;
      const double ratio = d.instTemp / w.tnom;
      // The transconductance falls with the temperature ratio to the power 1.5: a ratio of 1.21
      // divides kp by 1.21 * 1.1 = 1.331. At the nominal temperature, kp 5e-5 with a width five
      // times the length gives 2.5e-4.
      d.beta = d.effWidth * (w.kp / (std::sqrt(ratio) * ratio)) / d.effLength;
      d.oxideCap = d.effWidth * d.effLength * w.cox;
      d.invEffLength = 1 / d.effLength;
      // The feedback grows with the inverse cube of the length, so halving the effective length
      // makes it eight times as large.
      d.staticFeedback = model.eta * kStaticFeedback / (d.effLength * d.effLength * d.effLength * w.cox);
    }
  }
  // Failure is returned only after all models and instances have been processed, so one run can
  // report every problem.
  return clean ? OK : ER_GENERAL;
}

void MOS3modelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const MOS3_model& model = mos3Model(instance->model);
  const struct {
    double value;
    const char* name;
    const char* text;
  } checks[] = {{model.rd, "RD", "RD < 1e-07"}, {model.rg, "RG", "RG < 1e-07"}, {model.rs, "RS", "RS < 1e-07"}};
  // Zero is passed over, while any other value below the limit is listed, negative ones included:
  // 5e-8 adds an entry, 0 does not. The audit only reports and leaves the model unchanged.
  for (const auto& c : checks)
    if (c.value != 0 && c.value < 1e-7) {
      AuditEntry entry(instance->name);
      entry.code = 7;
      entry.parameterName = YString(c.name);
      entry.condition = YString(c.text);
      audit->add(entry);
    }
}
