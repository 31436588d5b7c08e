// The check that a step's parameters still agree with the internal nodes the
// setup made or collapsed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/junction/InternalNodeRule.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace internal_node_rule_test {

using namespace passive_test;

// Feeds hand-made node numbers to checkCollapseSinceSetup and compares both its return value and
// the listed messages. No setup runs: the numbers stand for what an earlier setup left, and the
// collapsed flag for the condition at the present step. A mismatch between the two must give false
// and one message; agreement must give true and none.
const std::string kFlipped = "Instance 'q1': a step of this run changes whether 'RS==0' holds; the internal node it "
                             "decides is made or removed only when the circuit is set up";

struct CollapseCase {
  const char* label;
  std::int32_t outer, inner; // as the setup left them
  bool collapsedNow;         // the condition at this step
  bool flipped;
};

// The grounded rows matter because 0 also means "not assigned" during setup. In this check 0 is an
// ordinary node number: inner 0 with outer 0 counts as collapsed.
const CollapseCase kCases[] = {
    {"collapsed and still holds", 3, 3, true, false},
    {"collapsed, no longer holds", 3, 3, false, true},
    {"kept, now holds", 3, 7, true, true},
    {"kept and still false", 3, 7, false, false},
    {"grounded terminal collapsed and still holds", 0, 0, true, false},
    {"grounded terminal collapsed, no longer holds", 0, 0, false, true},
    {"grounded terminal kept, now holds", 0, 7, true, true},
    {"grounded terminal kept and still false", 0, 7, false, false},
};

TEST(InternalNodeRule, AStepThatFlipsTheCollapseConditionIsReported) {
  for (const CollapseCase& k : kCases) {
    // A new circuit for each case keeps the messages of one case out of the next.
    PassiveCircuit c;
    const DEVinstance* instance = c.add("Resistor", "q1", {"1", "0"}); // lends its name only
    // The rule needs a writable inner node and the table is const, so the case works on a copy.
    std::int32_t inner = k.inner;
    const InternalNodeRule rules[] = {{&k.outer, &inner, "internal", k.collapsedNow, "RS==0"}};
    EXPECT_EQ(checkCollapseSinceSetup(c, instance, rules), !k.flipped) << k.label;
    EXPECT_EQ(c.errors(), k.flipped ? std::vector<std::string>{kFlipped} : std::vector<std::string>{}) << k.label;
  }
}

// Each rule answers for itself: only the flipped one is named.
TEST(InternalNodeRule, OnlyTheFlippedRuleIsNamed) {
  PassiveCircuit c;
  const DEVinstance* instance = c.add("Resistor", "q1", {"1", "0"});
  const std::int32_t base = 2, collector = 4;
  std::int32_t basePrime = 2, collectorPrime = 5;
  // Both conditions hold now. Base agrees, 2 and 2, but collector does not, 4 and 5, so only RC==0
  // is reported and that one mismatch makes the whole result false.
  const InternalNodeRule rules[] = {{&base, &basePrime, "BP", true, "RB==0"},
                                    {&collector, &collectorPrime, "CW", true, "RC==0"}};
  EXPECT_FALSE(checkCollapseSinceSetup(c, instance, rules));
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'q1': a step of this run changes whether 'RC==0' holds; "
                                                 "the internal node it decides is made or removed only when the "
                                                 "circuit is set up"});
}

} // namespace internal_node_rule_test
