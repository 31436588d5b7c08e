// The sources in the operating-point strategy: independent, controlled and
// behavioural sources around a junction solved by the engine's Newton
// iteration, the same point in double and binary128, and source stepping
// scaling every independent source's operating-point value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "analysis/oppoint/OperatingPoint.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/RecordingRunControl.h"
#include "devices/asrc/tests/AsrcTestCircuit.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace source_operating_point_test {

namespace {

using asrc_test::AsrcCircuit;
using engine_test::FixDevice;
using engine_test::FixKind;
using engine_test::RecordingRunControl;

constexpr double kVt = 0.025852; // the fixture junction's thermal voltage
constexpr double kIs = 1e-14;

FixDevice& junctionDevice() {
  static FixDevice device("D", FixKind::Junction);
  return device;
}

// A junction of the engine fixture from anode to cathode.
void addJunction(AsrcCircuit& c, const char* name, const char* anode, const char* cathode) {
  DEVinstance* d = c.add("D", name, {anode, cathode});
  engine_test::fix(d).value = kIs;
  engine_test::fix(d).p2 = 1.0;
}

int operatingPoint(AsrcCircuit& c) {
  if (int result = c.setup())
    return result;
  return runOperatingPoint(c, nullptr, nullptr, 1, c.options().itl1, 2, false);
}

// The junction current at vd plus the circuit's gmin across it.
double junctionCurrent(const Circuit* circuit, double vd) { return kIs * std::expm1(vd / kVt) + circuit->gmin * vd; }

// 10 V through 1 kOhm into a junction at "mid"; E doubles V(mid) into 2 kOhm,
// F and H read the current of V1, G draws 1 mS x V(mid) through 500 Ohm, and
// B squares V(mid) into 1 kOhm.
void buildControlledCircuit(AsrcCircuit& c) {
  DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
  c.set(v1, "dc", 10.0);
  c.conductance("R1", "in", "mid", 1e-3);
  addJunction(c, "D1", "mid", "0");
  DEVinstance* e1 = c.add("VCVS", "E1", {"e", "0", "mid", "0"});
  c.set(e1, "gain", 2.0);
  c.conductance("RE", "e", "0", 1.0 / 2000);
  DEVinstance* f1 = c.add("CCCS", "F1", {"f", "0"});
  c.setText(f1, "control", "V1");
  c.set(f1, "gain", 3.0);
  c.conductance("RF", "f", "0", 1e-3);
  DEVinstance* h1 = c.add("CCVS", "H1", {"h", "0"});
  c.setText(h1, "control", "V1");
  c.set(h1, "gain", 100.0);
  c.conductance("RH", "h", "0", 1e-3);
  DEVinstance* g1 = c.add("VCCS", "G1", {"0", "g", "mid", "0"});
  c.set(g1, "gain", 1e-3);
  c.conductance("RG", "g", "0", 1.0 / 500);
  c.source("B1", "b", "0", "v", "v(mid)*v(mid)");
  c.conductance("RB", "b", "0", 1e-3);
}

std::vector<double> nodeVoltages(AsrcCircuit& c) {
  std::vector<double> out;
  for (const char* n : {"in", "mid", "e", "f", "h", "g", "b"})
    out.push_back(c.v(n));
  return out;
}

TEST(SourceOperatingPoint, ControlledSourcesGiveOnePointInDoubleAndBinary128) {
  std::vector<double> points[2];
  const int precisions[2] = {0, 5}; // "conv" 0 double, 5 binary128
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("conv " + std::to_string(precisions[k]));
    RecordingRunControl control;
    AsrcCircuit c({&junctionDevice()});
    c.options().conv = precisions[k];
    buildControlledCircuit(c);
    ASSERT_EQ(operatingPoint(c), OK) << (c.errors().empty() ? "" : c.errors().front());
    EXPECT_GT(c->statistics->firstAttemptIterations, 2) << "the junction needs Newton iterations";
    EXPECT_EQ(c->precisionMode == PrecisionQuad, precisions[k] == 5);

    const double vd = c.v("mid");
    const double current = -(10.0 - vd) * 1e-3; // V1's branch current, into p
    EXPECT_NEAR(junctionCurrent(c, vd), -current, 1e-6 * -current) << "the junction equation";
    EXPECT_NEAR(c.v("e"), 2 * vd, 1e-12);
    EXPECT_NEAR(c.v("f"), -3 * current * 1e3, 1e-12);
    EXPECT_NEAR(c.v("h"), 100 * current, 1e-12);
    EXPECT_NEAR(c.v("g"), 1e-3 * vd * 500, 1e-12);
    EXPECT_NEAR(c.v("b"), vd * vd, 1e-12);
    points[k] = nodeVoltages(c);
  }
  ASSERT_EQ(points[0].size(), points[1].size());
  for (std::size_t i = 0; i < points[0].size(); ++i)
    EXPECT_NEAR(points[0][i], points[1][i], 1e-12 * std::max(1.0, std::fabs(points[0][i]))) << "node " << i;
}

// A device without stamps that records, at every load, the source-stepping
// factor and the present solution at its node.
struct ProbeInstance {
  DEVinstance gen;
  std::int32_t node;
};

struct ProbeLoad {
  double factor;
  double voltage;
};

std::vector<ProbeLoad>& probeLoads() {
  static std::vector<ProbeLoad> loads;
  return loads;
}

const char* const kProbeTerms[] = {"a"};

int probeBind(Circuit*, DEVinstance*, int) { return OK; }

int probeLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  const int node = reinterpret_cast<ProbeInstance*>(instance)->node;
  probeLoads().push_back({circuit->sourceFactor, static_cast<double>(circuit->solution[node])});
  return OK;
}

struct ProbeDevice : SPICEdev {
  ProbeDevice() {
    name = "PROBE";
    description = "PROBE";
    terms = 1;
    termNames = kProbeTerms;
    instSize = sizeof(ProbeInstance);
    modelSize = sizeof(DEVmodel);
    DEVbindMatrix = probeBind;
    DEVinstLoad = probeLoad;
  }
};

ProbeDevice& probeDevice() {
  static ProbeDevice device;
  return device;
}

// Each kind of independent source sets V(in) to 100 V; E copies it to "s",
// which drives a junction through 1 MOhm. With 6 iterations the first solve
// fails and source stepping must find the point. A source that loads its
// operating-point value times the stepping factor puts V(in) at 100 V times
// that factor after every solve of the stage, never above the largest factor
// the stage has used.
TEST(SourceOperatingPoint, SourceSteppingScalesEveryIndependentSource) {
  struct Case {
    const char* what;
    void (*drive)(AsrcCircuit&);
  } cases[] = {
      {"voltage source with dc", [](AsrcCircuit& c) { c.set(c.add("Vsource", "V1", {"in", "0"}), "dc", 100.0); }},
      {"pulse starting at 100 V, no dc",
       [](AsrcCircuit& c) {
         c.set(c.add("Vsource", "V1", {"in", "0"}), "pulse", std::vector<double>{100, 0, 1e-3});
       }},
      {"current source of 100 uA into 1 MOhm",
       [](AsrcCircuit& c) {
         c.set(c.add("Isource", "I1", {"0", "in"}), "dc", 1e-4);
         c.conductance("RI", "in", "0", 1e-6);
       }},
      {"behavioural voltage 50 + 50", [](AsrcCircuit& c) { c.source("B1", "in", "0", "v", "50+50"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingRunControl control;
    AsrcCircuit c({&junctionDevice(), &probeDevice()});
    k.drive(c);
    c.set(c.add("VCVS", "E1", {"s", "0", "in", "0"}), "gain", 1.0);
    c.conductance("R1", "s", "a", 1e-6);
    addJunction(c, "D1", "a", "0");
    reinterpret_cast<ProbeInstance*>(c.add("PROBE", "P1", {"in"}))->node = c.node("in");
    c.options().itl1 = 6;
    c.options().dcopSequence = "SOURCE";
    probeLoads().clear();
    ASSERT_EQ(operatingPoint(c), OK) << (c.errors().empty() ? "" : c.errors().front());
    EXPECT_GT(c->statistics->sourceSteppingIterations, 0) << "the first solve should have failed";
    EXPECT_EQ(c->sourceFactor, 1.0);
    const double vd = c.v("a");
    const double resistorCurrent = (100.0 - vd) * 1e-6;
    EXPECT_NEAR(junctionCurrent(c, vd), resistorCurrent, 1e-6 * resistorCurrent);

    // The loads of the stage: from the first with a factor below 1 on.
    const std::vector<ProbeLoad>& loads = probeLoads();
    const auto first = std::find_if(loads.begin(), loads.end(), [](const ProbeLoad& l) { return l.factor < 1.0; });
    ASSERT_NE(first, loads.end());
    double largest = first->factor;
    int partial = 0;
    for (auto l = first + 1; l != loads.end(); ++l) {
      EXPECT_LE(l->voltage, 100.0 * largest + 1e-9) << "at factor " << l->factor;
      partial += l->voltage < 99.0;
      largest = std::max(largest, l->factor);
    }
    EXPECT_GT(partial, 0) << "solves of the stage below the full value";
  }
}

} // namespace

}  // namespace source_operating_point_test
