// A series RLC circuit in AC: the resistor, inductor and capacitor together
// against the closed form of the series resonance.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "kernel/AnalysisJob.h"
#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;

namespace {

// 1 V AC into R, L and C in series: the voltage over R is R / Z with
// Z = R + jωL + 1/(jωC); at ω0 = 1/sqrt(LC) it is 1, at ω0/2 and 2ω0 the
// reactances leave |V_R| = R / sqrt(R^2 + (3/2 sqrt(L/C))^2). The capacitor is
// batched (CAP2) or loads itself (Capacitor with a series resistance of 0).
TEST(SeriesRlc, ResonanceInAc) {
  constexpr double r = 10.0, l = 1e-3, cap = 1e-6;
  const double omega0 = 1.0 / std::sqrt(l * cap);
  struct Capacitor {
    const char* device;
    const char* extra;
  };
  for (const Capacitor& capacitor : {Capacitor{"CAP2", nullptr}, Capacitor{"Capacitor", "esr"}})
    for (int conv : {0, 5})
      for (double omega : {omega0, omega0 / 2, 2 * omega0}) {
        SCOPED_TRACE(std::string(capacitor.device) + " conv " + std::to_string(conv) + " omega " +
                     std::to_string(omega / omega0));
        PassiveCircuit c(conv);
        c.voltageSource("v1", "1", "0", 0.0, 1.0);
        c.set(c.add("IND1", "l1", {"1", "2"}), "l", l);
        DEVinstance* capInstance = c.add(capacitor.device, "c1", {"2", "3"});
        c.set(capInstance, "c", cap);
        if (capacitor.extra)
          c.set(capInstance, capacitor.extra, 0.0);
        c.set(c.add("Resistor", "r1", {"3", "0"}), "r", r);
        c->analysisMode = AnalysisAC;
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.operatingPoint(), OK);
        ASSERT_EQ(c.acPoint(omega), OK);
        const std::complex<double> vr(static_cast<double>(c->rhs[c.node("3")]),
                                      static_cast<double>(c->rhsImag[c.node("3")]));
        const std::complex<double> z(r, omega * l - 1.0 / (omega * cap));
        EXPECT_NEAR(std::abs(vr - r / z), 0.0, 1e-9);
      }
}

} // namespace
