// The arbitrary source's forms in circuits: voltage and current expressions
// against closed forms in every precision, a nonlinear current solved by
// Newton steps, the charge, differentiator and integrator forms at the
// operating point, a constant flux, and the AC stamps equal to the
// derivatives saved at the operating point.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/AnalysisJob.h"
#include "kernel/CKTnode.h"
#include "devices/asrc/tests/AsrcTestCircuit.h"

namespace {

using asrc_test::AsrcCircuit;

TEST(AsrcForms, VoltageAndCurrentExpressionsInEveryPrecision) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    AsrcCircuit c;
    c.options().conv = conv;
    DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
    c.set(v1, "dc", 3.0);
    c.source("B1", "b", "0", "v", "2*v(a)+1");
    c.conductance("RB", "b", "0", 1e-3);
    // The current flows from p through the source to n.
    c.source("B2", "0", "c", "i", "1m*v(a)-2m*v(b)");
    c.conductance("RC", "c", "0", 1e-3);
    c.source("B3", "d", "0", "v", "5");
    c.conductance("RD", "d", "0", 1e-3);
    ASSERT_EQ(c.setup(), OK) << (c.errors().empty() ? "" : c.errors().front());
    ASSERT_EQ(c.solve(), OK);
    EXPECT_NEAR(c.v("b"), 7.0, 1e-12);
    EXPECT_NEAR(c.v("c"), 3.0 - 14.0, 1e-12);
    EXPECT_NEAR(c.v("d"), 5.0, 1e-12);
    CKTnode* branch = nullptr;
    EXPECT_EQ(CKTfindNodeByName(c, &branch, "B3#p"), OK);
  }
}

// 1 V through 1 kOhm into a source drawing 1 mA/V^2 x v^2: v + v^2 = 1.
TEST(AsrcForms, NonlinearCurrentConvergesToTheRoot) {
  for (int conv : {0, 3}) {
    AsrcCircuit c;
    c.options().conv = conv;
    DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
    c.set(v1, "dc", 1.0);
    c.conductance("R1", "in", "x", 1e-3);
    c.source("B1", "x", "0", "i", "1m*v(x)*v(x)");
    ASSERT_EQ(c.setup(), OK);
    EXPECT_GT(c.newton(), 2);
    EXPECT_NEAR(c.v("x"), (std::sqrt(5.0) - 1) / 2, 1e-13) << conv;
  }
}

TEST(AsrcForms, ChargeIsOpenAtDcAndTheDifferentiatorAUnitConductance) {
  AsrcCircuit c;
  DEVinstance* i1 = c.add("Isource", "I1", {"0", "a"});
  c.set(i1, "dc", 2.0);
  c.source("Q1", "a", "0", "q", "1u*v(a)");
  c.conductance("R1", "a", "0", 1.0);
  DEVinstance* i2 = c.add("Isource", "I2", {"0", "b"});
  c.set(i2, "dc", 2.0);
  c.source("D1", "b", "0", "diff", "1u*v(b)");
  DEVinstance* i3 = c.add("Isource", "I3", {"0", "c"});
  c.set(i3, "dc", 2.0);
  c.source("G1", "c", "0", "integ", "0");
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  EXPECT_NEAR(c.v("a"), 2.0, 1e-15) << "the charge source carries nothing at DC";
  EXPECT_NEAR(c.v("b"), 2.0, 1e-15) << "a conductance of 1";
  EXPECT_NEAR(c.v("c"), 2.0, 1e-15) << "1 + ag0 with ag0 = 0 at DC";
}

// A flux source with a constant expression has a branch; its four branch
// cells keep the matrix regular (a constant flux is a short).
TEST(AsrcForms, ConstantFluxIsAShortNotASingularMatrix) {
  AsrcCircuit c;
  DEVinstance* i1 = c.add("Isource", "I1", {"0", "a"});
  c.set(i1, "dc", 1.0);
  c.conductance("R1", "a", "b", 1.0);
  c.source("F1", "b", "0", "flux", "1m");
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  EXPECT_NEAR(c.v("b"), 0.0, 1e-15);
  EXPECT_NEAR(c.v("a"), 1.0, 1e-15);
}

// The small-signal stamps are the derivatives at the operating point: a
// current 2 v(a)^2 at v(a) = 3 has the transconductance 12.
TEST(AsrcForms, AcStampsAreTheSavedDerivatives) {
  AsrcCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "dc", 3.0);
  c.set(v1, "ac", std::vector<double>{1.0});
  DEVinstance* b = c.source("B1", "0", "b", "i", "2*v(a)*v(a)");
  c.conductance("RB", "b", "0", 1.0);
  DEVinstance* q = c.source("Q1", "0", "q", "q", "5*v(a)*v(a)");
  c.conductance("RQ", "q", "0", 1.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  ASSERT_EQ(c.solve(LoadMode(3, 3)), OK) << "the small-signal initialisation";
  EXPECT_EQ(asrc(b).savedDerivatives.front(), 12.0);
  c->omega = 100.0;
  ASSERT_EQ(c.solveAc(), OK);
  EXPECT_NEAR(static_cast<double>(c->rhs[c.node("b")]), 12.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(c->rhsImag[c.node("b")]), 0.0, 1e-12);
  // The charge form: j omega x 30.
  EXPECT_NEAR(static_cast<double>(c->rhs[c.node("q")]), 0.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(c->rhsImag[c.node("q")]), 100.0 * 30.0, 1e-9);
  double re = 0, im = 0;
  ASRCacCurrent(c, q, &re, &im);
  EXPECT_NEAR(im, 3000.0, 1e-9);
  ASRCacCurrent(c, b, &re, &im);
  EXPECT_NEAR(re, 12.0, 1e-12);
}

} // namespace
