// Tests of the matrix topology and the open-node search over the element
// owners that the fixture devices record at setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/reports/Topology.h"
#include "analysis/tests/EngineFixture.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

namespace {

std::vector<int> sorted(const YList<int>& list) {
  std::vector<int> out(list.begin(), list.end());
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace

TEST(Topology, StampAndBranchLinks) {
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 1.0);
  c.add("R", "r1", {"in", "out"}, 1.0);
  c.add("R", "r2", {"out", "0"}, 1.0);
  ASSERT_EQ(setupCircuit(c), OK);
  TopologyLinks links;
  CKTbuildTopology(c, links);
  const int in = c.node("in");
  const int out = c.node("out");
  ASSERT_EQ(links.size(), 3u);
  const TopologyLink& r1 = links.at({std::min(in, out), std::max(in, out)});
  EXPECT_TRUE(r1.viaStamp);
  EXPECT_FALSE(r1.viaBranch);
  EXPECT_EQ(r1.instances.count("R1"), 1u); // names compare without case
  const TopologyLink& v1 = links.at({0, in});
  EXPECT_TRUE(v1.viaBranch);
  EXPECT_EQ(v1.instances.count("v1"), 1u);
  EXPECT_TRUE(links.at({0, out}).viaStamp);
}

// A transconductor stamps one element only: no link. A node reached only
// through it is unconnected; a node behind a current source has no path.
TEST(Topology, OpenNodes) {
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 1.0);
  c.add("R", "r1", {"in", "0"}, 1.0);
  c.add("T", "t1", {"in", "lonely"}, 1e-3, 1.0);
  c.add("R", "r2", {"far1", "far2"}, 1.0);
  ASSERT_EQ(setupCircuit(c), OK);
  YList<int> hf;
  YList<int> dc;
  CKTlocateOpenNodes(c, hf, dc);
  std::vector<int> expected{c.node("lonely"), c.node("far1"), c.node("far2")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted(hf), expected);
  EXPECT_EQ(sorted(dc), expected);
}

TEST(Topology, DisabledRecordGivesNoLinks) {
  EngineCircuit c;
  c.options().disableTopologyRecord = 1;
  c.add("R", "r1", {"a", "0"}, 1.0);
  ASSERT_EQ(setupCircuit(c), OK);
  TopologyLinks links;
  CKTbuildTopology(c, links);
  EXPECT_TRUE(links.empty());
  YList<int> hf;
  YList<int> dc;
  CKTlocateOpenNodes(c, hf, dc);
  EXPECT_EQ(sorted(dc), std::vector<int>{c.node("a")});
}
