// The MOS terminal-voltage limiting: which rule acts on which voltage in the
// forward and reverse directions, what each precision reports, the mirror
// image of a p-channel device, and the cache that lets one evaluation limit
// once while it asks for the three voltages.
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
  MOSlimitCache cache{};
  std::uint8_t limited = 9, adjusted = 9;
  const T vds = MOSlimitedVds<T>(r, cache, &limited, &adjusted);
  EXPECT_NEAR(static_cast<double>(vds), sign * k.expectDs, 1e-12);
  EXPECT_NEAR(static_cast<double>(MOSlimitedVgs<T>(r, cache, &limited, &adjusted)),
              sign * k.expectGs, 1e-12);
  EXPECT_NEAR(static_cast<double>(MOSlimitedVbs<T>(r, cache, &limited, &adjusted)), sign * k.expectBs, 1e-12);
  // Double reports every rule; the wider precisions report the junction
  // rule only, but say in both cases that the voltages moved.
  const bool reported = std::is_same_v<T, double> ? k.stepLimited || k.junctionLimited : k.junctionLimited;
  EXPECT_EQ(limited, reported ? 1 : 0);
  EXPECT_EQ(adjusted, k.stepLimited || k.junctionLimited ? 1 : 0);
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
      MOSlimitCache cache{};
      std::uint8_t limited = 0, adjusted = 0;
      MOSlimitVoltages(r, cache, &limited, &adjusted);
      out[p][0] = cache.vbs;
      out[p][1] = cache.vgs;
      out[p][2] = cache.vds;
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(out[1][i], -out[0][i]) << i;
  }
}

// Only the first ask of an evaluation limits: the others return the stored
// values whatever they carry and leave the caller's flags alone.
TEST(MosLimiting, OneEvaluationLimitsOnce) {
  const LimitCase& k = kCases[0];
  MosLimitRequest<double> r{k.vbs, k.vgs, k.vds, k.vbsOld, k.vgsOld, k.vdsOld, kVon, kVt, kVcrit, kVcrit, 1.0};
  MOSlimitCache cache{};
  std::uint8_t limited = 0, adjusted = 0;
  EXPECT_EQ(MOSlimitedVds(r, cache, &limited, &adjusted), 1.5);
  EXPECT_EQ(limited, 1);
  EXPECT_EQ(cache.computed, 1);
  MosLimitRequest<double> other = r;
  other.vgs = 100;
  limited = adjusted = 0;
  EXPECT_EQ(MOSlimitedVgs(other, cache, &limited, &adjusted), 1.5);
  EXPECT_EQ(limited, 0);
  EXPECT_EQ(adjusted, 0);
  cache.computed = 0; // as the load clears it once the voltages are stored
  EXPECT_EQ(MOSlimitedVgs(other, cache, &limited, &adjusted), 1.5) << "limited again from the new voltages";
  EXPECT_EQ(limited, 1);
}

// With nothing limited the wider precisions keep the voltages bit for bit.
TEST(MosLimiting, WidePrecisionsKeepUnlimitedVoltagesExactly) {
  const Real80 vgs = 2.1L + 1e-19L, vds = 2.2L + 3e-19L;
  MosLimitRequest<Real80> r{Real80(-1), vgs, vds, 0, 2, 2, kVon, kVt, kVcrit, kVcrit, 1.0};
  MOSlimitCache cache{};
  std::uint8_t limited = 0, adjusted = 0;
  MOSlimitVoltages(r, cache, &limited, &adjusted);
  EXPECT_EQ(cache.vgsExt, vgs);
  EXPECT_EQ(cache.vdsExt, vds);
  const Quad qvgs = Quad(2.1) + Quad(1e-25), qvds = Quad(2.2) + Quad(3e-25);
  MosLimitRequest<Quad> q{Quad(-1), qvgs, qvds, 0, 2, 2, kVon, kVt, kVcrit, kVcrit, 1.0};
  MOSlimitCache quadCache{};
  MOSlimitVoltages(q, quadCache, &limited, &adjusted);
  EXPECT_TRUE(quadCache.vgsQuad == qvgs);
  EXPECT_TRUE(quadCache.vdsQuad == qvds);
}

} // namespace
} // namespace mos_limiting_test
