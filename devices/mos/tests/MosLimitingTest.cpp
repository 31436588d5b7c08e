// The MOS terminal-voltage limiting: which rule acts on which voltage in the
// forward and reverse directions, what each precision reports and the mirror
// image of a p-channel device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "devices/mos/MosLimiting.h"

namespace mos_limiting_test {
namespace {

constexpr double kVt = 0.025852;
constexpr double kVcrit = 0.6;
constexpr double kVon = 1.0;

struct LimitCase {
  const char* label;
  double vbsOld, vgsOld, vdsOld;
  double vbs, vgs, vds;
  double expectBs, expectGs, expectDs;
  bool stepLimited;     // the gate or drain-source rule acted
  bool junctionLimited; // the junction rule acted
};

const LimitCase kCases[] = {
    // Off, rising gate: held at von + 0.5; vds keeps the new gate-drain voltage.
    {"gate step from off", 0, 0, 1, 0, 5, 5, 0, 1.5, 1.5, true, false},
    // On below von + 3.5: vds rising from 1 V is held at 4 V.
    {"drain-source step", 0, 3, 1, 0, 3, 10, 0, 3, 4, true, false},
    // The bulk-source junction above vcrit from 0 V: vt ln(v / vt).
    {"forward bulk-source junction", 0, 0, 1, 0.9, 0, 1, kVt * std::log(0.9 / kVt), 0, 1, false, true},
    // Reverse: the bulk-drain junction (1 V to 1.5 V) is limited instead.
    {"reverse: bulk-drain junction", 0, 0, -1, 0.5, 0, -1, 1 + kVt * std::log(1 + 0.5 / kVt) - 1, 0, -1, false,
     true},
    {"small steps pass", 0, 2, 2, -1, 2.1, 2.2, -1, 2.1, 2.2, false, false},
    {"vds old 0 is forward", 0, 0, 0, 0, 0.2, 0.1, 0, 0.2, 0.1, false, false},
};

template <class T> void checkCase(const LimitCase& k, double sign) {
  MosLimitRequest<T> r{};
  r.vbs = T(sign * k.vbs);
  r.vgs = T(sign * k.vgs);
  r.vds = T(sign * k.vds);
  r.vbsOld = T(sign * k.vbsOld);
  r.vgsOld = T(sign * k.vgsOld);
  r.vdsOld = T(sign * k.vdsOld);
  r.von = kVon;
  r.vt = kVt;
  r.vcritSource = r.vcritDrain = kVcrit;
  r.typeSign = sign;
  const MosLimitedVoltages<T> out = MOSlimitVoltages(r);
  EXPECT_NEAR(static_cast<double>(out.vds), sign * k.expectDs, 1e-12);
  EXPECT_NEAR(static_cast<double>(out.vgs), sign * k.expectGs, 1e-12);
  EXPECT_NEAR(static_cast<double>(out.vbs), sign * k.expectBs, 1e-12);
  // Double reports every rule; the wider precisions report the junction
  // rule only, but say in both cases that the voltages moved.
  const bool reported = std::is_same_v<T, double> ? k.stepLimited || k.junctionLimited : k.junctionLimited;
  EXPECT_EQ(out.limited, reported);
  EXPECT_EQ(out.adjusted, k.stepLimited || k.junctionLimited);
}

TEST(MosLimiting, RulesByDirectionInEveryPrecisionAndItsMirror) {
  for (const LimitCase& k : kCases)
    for (double sign : {1.0, -1.0}) {
      SCOPED_TRACE(std::string(k.label) + (sign > 0 ? ", n-channel" : ", p-channel"));
      checkCase<double>(k, sign);
      checkCase<Real80>(k, sign);
      checkCase<Quad>(k, sign);
    }
}

// A p-channel device with every voltage negated gives exactly the negated
// voltages of the n-channel device.
TEST(MosLimiting, PChannelIsTheExactMirror) {
  for (const LimitCase& k : kCases) {
    SCOPED_TRACE(k.label);
    double out[2][3];
    for (int p = 0; p < 2; ++p) {
      const double s = p == 0 ? 1.0 : -1.0;
      MosLimitRequest<double> r{s * k.vbs, s * k.vgs, s * k.vds, s * k.vbsOld, s * k.vgsOld, s * k.vdsOld,
                                kVon,      kVt,       kVcrit,    kVcrit,       s};
      const MosLimitedVoltages<double> limits = MOSlimitVoltages(r);
      out[p][0] = limits.vbs;
      out[p][1] = limits.vgs;
      out[p][2] = limits.vds;
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(out[1][i], -out[0][i]) << i;
  }
}

// With nothing limited the wider precisions keep the voltages bit for bit.
TEST(MosLimiting, WidePrecisionsKeepUnlimitedVoltagesExactly) {
  const Real80 vgs = 2.1L + 1e-19L, vds = 2.2L + 3e-19L;
  MosLimitRequest<Real80> r{Real80(-1), vgs, vds, 0, 2, 2, kVon, kVt, kVcrit, kVcrit, 1.0};
  const MosLimitedVoltages<Real80> wide = MOSlimitVoltages(r);
  EXPECT_EQ(wide.vgs, vgs);
  EXPECT_EQ(wide.vds, vds);
  const Quad qvgs = Quad(2.1) + Quad(1e-25), qvds = Quad(2.2) + Quad(3e-25);
  MosLimitRequest<Quad> q{Quad(-1), qvgs, qvds, 0, 2, 2, kVon, kVt, kVcrit, kVcrit, 1.0};
  const MosLimitedVoltages<Quad> quad = MOSlimitVoltages(q);
  EXPECT_TRUE(quad.vgs == qvgs);
  EXPECT_TRUE(quad.vds == qvds);
}

} // namespace
} // namespace mos_limiting_test
