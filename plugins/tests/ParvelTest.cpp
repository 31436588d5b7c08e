// The Parvel diode loaded as a plug-in: DC points against the charge-control
// equations in the three precisions and beside the built-in diode, the
// moving charge in transient, the depletion capacitance at an AC point,
// Newton-step limiting and the initial junction voltage, the internal nodes,
// the shared Jacobian checks, the convergence test and the readbacks.
#include <cmath>
#include <string>
#include <vector>

#include "devices/diode/Diode.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/tests/DeviceJacobianHarness.h"
#include "kernel/AnalysisJob.h"
#include "kernel/device/InternalNodeNames.h"
#include "plugins/parvel/Parvel.h"
#include "plugins/tests/PluginTestCircuit.h"

namespace parvel_test {

using namespace plugin_test;

// Builds small circuits around the diode and compares its solved voltages, stored charges and
// matrix entries with closed forms, finite differences, other precisions or the built-in diode. A
// circuit has to be set up before it is solved or loaded, because setup settles the internal nodes
// and state positions that the tests read. Some tests run a full analysis; others write old
// voltages, currents or conductances straight into the state or instance and call a single load or
// convergence test. Readbacks and probes are taken after the operating point whose values they
// report.
PARVEL_instance& fields(DEVinstance* instance) { return parvelInstance(instance); }

DEVmodel* parvel(PassiveCircuit& c, std::initializer_list<std::pair<const char*, double>> params = {}) {
  return pluginModel(c, "PARVEL", "dm", params);
}

// The junction current at a steady point: the moving charge has settled at
// qE tau / (tau + tt), so iD = IS (e^(vd/nVt) - 1) tau / (tau + tt) + gmin vd.
double steadyCurrent(double vd, double is, double tau, double tt, double gmin) {
  // 300.15 K is 27 degrees Celsius, which makes vt about 0.025864 V. The emission coefficient is
  // taken as 1.
  const double vt = kBoltzmannOverCharge * 300.15;
  // expm1 keeps its accuracy for small vd, where subtracting 1 from the exponential would lose
  // digits. In deep reverse bias it tends to -1, which leaves -is tau / (tau + tt) plus the gmin
  // term.
  return is * std::expm1(vd / vt) * tau / (tau + tt) + gmin * vd;
}

TEST_F(PluginTest, ParvelDcPointsFollowTheSteadyChargeEquationInEveryPrecision) {
  const struct {
    const char* label;
    double source;
    double rs;
    double multiplier;
    double is;
  } cases[] = {{"forward", 5, 0, 1, 1e-15},
               {"forward through rs, two in parallel", 5, 20, 2, 1e-15},
               {"reverse", -5, 0, 1, 1e-15},
               {"no saturation current: only gmin conducts", 5, 0, 1, 0}};
  for (const auto& k : cases) {
    std::vector<double> voltages;
    // Each case is solved once per precision, and the anode voltages are collected for a
    // comparison across precisions at the end.
    for (int conv : {0, 3, 5}) {
      SCOPED_TRACE(std::string(k.label) + ", conv " + std::to_string(conv));
      PassiveCircuit c(conv);
      c.voltageSource("v1", "in", "0", k.source);
      c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e3);
      // tau and tt are left at the model's defaults; the expected values below take them as 1e-5
      // and 5e-6.
      DEVinstance* d = c.add(parvel(c, {{"rs", k.rs}, {"is", k.is}}), "d1", {"a", "0"});
      c.set(d, "$multiplier", k.multiplier);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      // The current is derived from the drop over the 1 kOhm resistor, so it is independent of the
      // diode's own readbacks.
      const double current = (k.source - c.v("a")) / 1e3;
      // Without rs no separate inner node exists, and the junction voltage is the anode voltage
      // itself.
      const double vd = k.rs != 0 ? c.v("d1#PP") : c.v("a");
      // Parallel devices share the current. With rs = 20 and two devices the total sees 10 Ohm, so
      // about 4.2 mA drops about 42 mV.
      EXPECT_NEAR(c.v("a") - vd, current * k.rs / k.multiplier, 1e-12);
      const double expected = k.multiplier * steadyCurrent(vd, k.is, 1e-5, 5e-6, c->gmin);
      // The small absolute term keeps a usable tolerance where the expected current is close to
      // zero, as in reverse bias or with no saturation current.
      EXPECT_NEAR(current, expected, 1e-9 * std::fabs(expected) + 1e-18);
      const double qE = 1e-5 * k.is * std::expm1(vd / (kBoltzmannOverCharge * 300.15));
      EXPECT_NEAR(c.askReal(d, "Qe"), qE, 1e-9 * std::fabs(qE) + 1e-30);
      // The settled charge is tau / (tau + tt) = 1e-5 / 1.5e-5 of qE, that is two thirds.
      EXPECT_NEAR(c.askReal(d, "Qm"), qE * 1e-5 / 1.5e-5, 1e-9 * std::fabs(qE) + 1e-30);
      // The QMS node carries the moving charge scaled by 1e6, so a charge of 1e-8 C reads as 0.01
      // on the node.
      EXPECT_NEAR(c.v("d1#QMS"), 1e6 * qE * 1e-5 / 1.5e-5, 1e-9 * std::fabs(1e6 * qE) + 1e-18);
      EXPECT_DOUBLE_EQ(c.askReal(d, "ISt"), k.is) << "at the nominal temperature";
      EXPECT_EQ(fields(d).capJ + fields(d).capQ + fields(d).iJ + fields(d).iQ, 0.0) << "no charge at a DC point";
      EXPECT_EQ(c->states[0][d->firstState + kParvelStateMovingCharge], 0.0);
      voltages.push_back(c.v("a"));
    }
    for (double v : voltages)
      EXPECT_NEAR(v, voltages.front(), 1e-11) << k.label << ": the precisions agree";
  }
}

// With is = 1.5 times the built-in diode's, the two agree at every DC point.
TEST_F(PluginTest, ParvelAgreesWithTheBuiltInDiodeAtDcPoints) {
  for (double source : {5.0, 0.6, -5.0}) {
    SCOPED_TRACE(source);
    double va[2];
    for (int k = 0; k < 2; ++k) {
      PassiveCircuit c;
      c.voltageSource("v1", "in", "0", source);
      c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e3);
      // The steady equation reduces the saturation current by tau / (tau + tt) = 2/3, and 1.5e-14
      // times 2/3 gives the 1e-14 of the built-in diode.
      DEVmodel* model = k == 0 ? parvel(c, {{"is", 1.5e-14}}) : pluginModel(c, DIODE1_dev.name, "d", {{"is", 1e-14}});
      c.add(model, "d1", {"a", "0"});
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      va[k] = c.v("a");
    }
    EXPECT_NEAR(va[0], va[1], 1e-12);
  }
}

// A forward current I settles the moving charge at I tau; when the current
// stops, iD = (qE - qM)/tt = 0 holds qE at qM, so dqM/dt = -qM/tau and, in
// backward-Euler steps of h, the charge decays as I tau (tau/(tau + h))^n.
TEST_F(PluginTest, ParvelMovingChargeFollowsTheChargeControlEquationInTransient) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    PassiveCircuit c(conv);
    DEVinstance* source = c.currentSource("i1", "0", "a", 1e-3);
    DEVinstance* d = c.add(parvel(c), "d1", {"a", "0"});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    const double h = 1e-6, tau = 1e-5;
    // The starting charge is 1e-3 A times 1e-5 s = 1e-8 C. The decay below is measured from it, so
    // an error here would shift every step.
    EXPECT_NEAR(c.askReal(d, "Qm"), 1e-3 * tau, 1e-9 * 1e-3 * tau);
    // The source is switched off after the operating point, so the transient starts from the
    // settled charge with no current feeding it.
    passive_test::source(source).value = 0;
    c.beginTransient();
    for (int n = 1; n <= 10; ++n) {
      ASSERT_EQ(c.step(h, n == 1), OK);
      // The first step leaves 1e-8 / 1.1 = 9.09e-9 C and the tenth about 3.86e-9 C. The continuous
      // exponential would give 3.68e-9 C after the same time, so the discrete formula is needed
      // for this tight tolerance.
      const double expected = 1e-3 * tau * std::pow(tau / (tau + h), n);
      EXPECT_NEAR(c.askReal(d, "Qm"), expected, 1e-7 * expected) << "step " << n;
    }
  }
}

// At -5 V the junction conducts nothing and the moving charge stays at 0: the
// admittance is j w Cj with Cj = cj0 / (1 + 5/vj)^mj.
TEST_F(PluginTest, ParvelDepletionCapacitanceAtAnAcPoint) {
  PassiveCircuit c;
  // The analysis mode is set before setup and the operating point, as the AC point relies on what
  // they prepare.
  c->analysisMode = AnalysisAC;
  c.voltageSource("v1", "a", "0", -5.0, 1.0);
  DEVinstance* d = c.add(parvel(c, {{"cjo", 2e-12}, {"mj", 0.4}, {"vj", 0.8}}), "d1", {"a", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  const double omega = 2 * M_PI * 1e6;
  ASSERT_EQ(c.acPoint(omega), OK);
  const std::complex<double> current = c.ask(d, "IP").complexValue();
  // The AC source has amplitude 1, so the current equals the admittance. Here 7.25^0.4 is about
  // 2.209, which gives Cj of about 0.906 pF and a current of about 5.69e-6 A.
  EXPECT_NEAR(current.imag(), omega * 2e-12 / std::pow(1 + 5 / 0.8, 0.4), 1e-9 * omega * 2e-12);
  EXPECT_NEAR(current.real(), 0.0, 1e-11);
  EXPECT_EQ(c.ask(d, "IN").complexValue(), -current) << "no current through the QMS equation";
}

TEST_F(PluginTest, ParvelNewtonStepsAreLimitedAndTheJunctionStartsAtVcrit) {
  // The emission coefficient passed below is this value divided by the thermal voltage, so n Vt is
  // exactly 0.02585 V and the expected limits can be written with it.
  const double nVt = 0.02585;
  PassiveCircuit c;
  DEVinstance* d = c.add(parvel(c, {{"n", nVt / (kBoltzmannOverCharge * 300.15)}}), "d1", {"1", "0"});
  ASSERT_EQ(c.setup(), OK);
  const int w = d->firstState;
  // With the saturation current 1e-15 this comes to about 0.789 V, the voltage above which a
  // forward step may be limited.
  const double vcrit = nVt * std::log(0.707106781186547 * nVt / 1e-15);
  // The first two rows step above vcrit and are cut to about 0.382 V and 0.092 V, one formula for
  // a positive old voltage and one for a negative one. The third stays below vcrit and the last
  // goes into reverse, so both pass unchanged.
  const struct {
    double vold;
    double vnew;
    double expected;
    int limited;
  } cases[] = {{0.3, 0.9, 0.3 + nVt * std::log(1 + 0.6 / nVt), 1},
               {-0.2, 0.9, nVt * std::log(0.9 / nVt), 1},
               {0.75, 0.77, 0.77, 0},
               {0.0, -3.0, -3.0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.vold) + " to " + std::to_string(k.vnew));
    // The limiter takes the old junction voltage from the state and the new one from the solution,
    // so planting both makes one load enough to exercise it.
    c->states[0][w + kParvelStateVd] = k.vold;
    c->solution[1] = k.vnew;
    c->nonConvergedCount = 0;
    ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
    EXPECT_NEAR(c->states[0][w + kParvelStateVd], k.expected, 1e-12);
    // A limited step counts as not converged, since the device was evaluated at a voltage other
    // than the one solved for.
    EXPECT_EQ(c->nonConvergedCount, k.limited);
  }
  // A nonzero charge node shows that junction initialisation ignores the solution: the stored
  // charge voltage must still come out as 0.
  c->solution[fields(d).chargeNode] = 1.0;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 2)), OK);
  EXPECT_NEAR(c->states[0][w + kParvelStateVd], vcrit, 1e-12);
  EXPECT_EQ(c->states[0][w + kParvelStateVq], 0.0);
}

TEST_F(PluginTest, ParvelInternalNodes) {
  PassiveCircuit c;
  DEVmodel* model = parvel(c);
  DEVinstance* merged = c.add(model, "d1", {"a", "0"});
  DEVinstance* separate = c.add(pluginModel(c, "PARVEL", "withRs", {{"rs", 5}}), "d2", {"b", "0"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(merged).innerNode, c.node("a"));
  EXPECT_EQ(fields(merged).chargeNode, c.node("d1#QMS"));
  EXPECT_EQ(fields(separate).innerNode, c.node("d2#PP"));
  EXPECT_NE(fields(separate).innerNode, c.node("b"));
  ASSERT_EQ(setupCircuit(c), OK);
  EXPECT_EQ(fields(separate).innerNode, c.node("d2#PP")) << "a second setup makes nothing new";

  YVector<const char*> names(kInternalNodeNameRoom);
  ASSERT_EQ(c->deviceDatabase->device(merged->model->type)->DEVinternalNodeNames(c, merged, &names), OK);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_STREQ(names[0], "BIM");
  EXPECT_STREQ(names[1], "BQM");

  // A nodeset on the inner anode of an instance without rs leaves it a node
  // of its own before setup, which then fails.
  PassiveCircuit clash;
  DEVinstance* clashing = clash.add(parvel(clash), "d3", {"e", "0"});
  fields(clashing).innerNode = clash.node("d3#PP");
  EXPECT_EQ(clash.setup(), ER_GENERAL);
  EXPECT_EQ(clash.errors(), std::vector<std::string>{"Instance 'd3': 'RS==0' is not valid for this device.\nThis "
                                                     "is possibly caused by a nodeset/initial condition\nattached "
                                                     "to an internal node"});
}

TEST_F(PluginTest, ParvelParametersAndRefusedTransitTime) {
  PassiveCircuit c;
  DEVmodel* model = parvel(c, {{"cjo", 3e-12}});
  EXPECT_EQ(parvelModel(model).cj0, 3e-12) << "cjo and cj0 are one parameter";
  DEVinstance* d = c.add(model, "d1", {"a", "0"});
  // 50 degrees Celsius is 323.15 K, the temperature used in the expected saturation current.
  EXPECT_EQ(c.set(d, "temp", 50.0), OK);
  int status = OK;
  c.ask(d, "nosuch", &status);
  EXPECT_NE(status, OK);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(c.askReal(d, "temp"), 50.0);
  const double t = 323.15, tn = 300.15, vt = kBoltzmannOverCharge * t;
  const double eg = 1.11, egT = eg - 7.02e-4 * t * t / (t + 1108), egN = eg - 7.02e-4 * tn * tn / (tn + 1108);
  // The power law contributes a factor of about 1.25 and the band-gap term about 23.5, so the
  // saturation current grows to roughly 29 times its nominal value.
  EXPECT_NEAR(c.askReal(d, "ISt"), 1e-15 * std::pow(t / tn, 3.0) * std::exp(egN / (kBoltzmannOverCharge * tn) - egT / vt),
              1e-12 * c.askReal(d, "ISt"));

  PassiveCircuit bad;
  // The junction current is (qE - qM)/tt, so a transit time of 0 would divide by zero and setup
  // has to refuse it.
  bad.add(pluginModel(bad, "PARVEL", "zero", {{"tt", 0}}), "d1", {"a", "0"});
  EXPECT_NE(bad.setup(), OK);
  EXPECT_EQ(bad.errors(), std::vector<std::string>{"Model 'zero': tt must be positive, not 0"});
}

// Series resistance and depletion capacitance are both switched on, so that the inner anode is a
// separate equation and the checks cover its entries as well.
PassiveCircuit& fullParvel(PassiveCircuit& c) {
  c.add(pluginModel(c, "PARVEL", "full", {{"rs", 10}, {"cj0", 1e-12}, {"mj", 0.4}, {"tau", 2e-6}, {"tt", 1e-6}}),
        "d1", {"1", "0"});
  return c;
}

// Equation 1 is P, 2 the QMS node, 3 the inner anode.
const std::vector<std::vector<double>> kBiasPoints = {
    {0, 0.75, 0.004, 0.70}, {0, 0.30, 0.0, 0.30}, {0, -1.0, 0.0, -1.0}, {0, 0.65, 0.5, 0.6}};

TEST_F(PluginTest, ParvelStampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P) " + std::to_string(x[1]));
    PassiveCircuit c;
    fullParvel(c);
    ASSERT_EQ(c.setup(), OK);
    // The bias vectors are indexed by equation number. Should setup create the nodes in another
    // order, the values would land on the wrong unknowns, so the numbering is asserted first.
    ASSERT_EQ(c.node("d1#QMS"), 2);
    ASSERT_EQ(c.node("d1#PP"), 3);
    device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
  }
}

TEST_F(PluginTest, ParvelPrecisionsAgreeAndAcAtZeroFrequencyIsTheJacobian) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P) " + std::to_string(x[1]));
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      fullParvel(c);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, x));
    }
    // The first precision is the reference. The relative tolerance covers rounding, and the
    // absolute term covers entries that are zero or nearly so.
    for (std::size_t k = 1; k < results.size(); ++k) {
      for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
        EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-12 * std::fabs(results[0].matrix[i]) + 1e-24);
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-12 * std::fabs(results[0].current[i]) + 1e-15);
    }
    PassiveCircuit c;
    fullParvel(c);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    // At zero frequency the capacitive terms vanish, which leaves the conductances that the DC
    // load stamps.
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

// With tracing and reporting on, a failing junction current and a failing QMS
// equation count twice but make one failure report.
TEST_F(PluginTest, ParvelConvergenceTestCountsEachQuantityAndReportsOnce) {
  // Tracing makes the test evaluate the second quantity even though the first failed, hence two
  // failures and two trace entries. Without it the count stops at one.
  const struct {
    bool trace;
    bool record;
    int count;
    int reports;
    std::size_t traced;
  } cases[] = {{true, true, 2, 1, 2}, {false, true, 1, 1, 0}, {false, false, 1, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.trace) + std::to_string(k.record));
    PassiveCircuit c;
    DEVinstance* d = c.add(parvel(c), "d1", {"1", "0"});
    ASSERT_EQ(c.setup(), OK);
    // The fields are planted instead of loaded: a unit change on each node times a unit
    // conductance moves the quantities by about 1, against a current of 1e-3.
    fields(d).iD = 1e-3;
    fields(d).gDd = 1.0;
    fields(d).gRq = 1.0;
    c->rhs[fields(d).innerNode] = 1.0; // both quantities change by far more than their tolerance
    c->rhs[fields(d).chargeNode] = 1.0;
    c->nonConvergedCount = 0;
    d->ext->ensureRare().convFailRecord = new ConvFailRecord; // made when tracing starts
    YList<ConvTraceEntry> trace;
    ConvTestReport report{k.record, k.trace, 7, &trace};
    ASSERT_EQ(c->deviceDatabase->device(d->model->type)->DEVconvTest(c->modelLists[d->model->type], c, &report,
                                                                     nullptr),
              OK);
    EXPECT_EQ(c->nonConvergedCount, k.count);
    EXPECT_EQ(d->ext->rare()->convFailRecord->count, k.reports);
    EXPECT_EQ(trace.size(), k.traced);
  }
}

TEST_F(PluginTest, ParvelReadbacksAndProbesOfADcPoint) {
  PassiveCircuit c;
  c.voltageSource("v1", "in", "0", 5.0);
  c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e3);
  DEVinstance* d = c.add(parvel(c, {{"rs", 10}}), "d1", {"a", "0"});
  c.set(d, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  c->rhs[0] = 0;
  const double current = (5.0 - c.v("a")) / 1e3;
  EXPECT_NEAR(c.askReal(d, "IP"), current, 1e-12);
  const double loaded = fields(d).iD;
  // The first readback keeps its terminal currents, so overwriting iD now must not show in the
  // readings that follow.
  fields(d).iD = 1.0; // not read again until the next load
  EXPECT_NEAR(c.askReal(d, "IP"), current, 1e-12);
  EXPECT_NEAR(c.askReal(d, "IN"), -current, 1e-12);
  // The probes compute from iD directly, so the loaded value has to be back before they are
  // written.
  fields(d).iD = loaded;
  // The current is the total of two devices while the power is that of one, hence the division by
  // 2.
  EXPECT_NEAR(c.askReal(d, "Power"), c.v("a") * current / 2, 1e-12) << "one of the two in parallel, rs included";
  EXPECT_EQ(c.askReal(d, "$multiplier"), 2.0);
  const SPICEdev* device = c->deviceDatabase->device(d->model->type);
  EXPECT_EQ(device->DEVprobeRegister(c, d, kParvelCurrentP, 3), OK);
  EXPECT_EQ(device->DEVprobeRegister(c, d, kParvelCurrentN, 4), OK);
  // The power is a readable parameter but not a probe, so registering it is refused.
  EXPECT_EQ(device->DEVprobeRegister(c, d, kParvelParamPower, 5), E_BADPARM);
  passive_test::RecordingSink sink;
  device->DEVprobeWrite(c, c->modelLists[d->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 2u);
  // For each instance the P probe is written before the N probe, which fixes the order of the two
  // records.
  EXPECT_NEAR(sink.written[0].second, current, 1e-12);
  EXPECT_NEAR(sink.written[1].second, -current, 1e-12);
}

} // namespace parvel_test
