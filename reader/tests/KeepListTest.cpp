// Keep patterns: level, tail, exclusion and wildcard patterns, the instance
// sets, the ranking of matches and the quota cut.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "reader/keep/KeepList.h"

namespace {

// A candidate is a vector with a name, a type and two flags, and it remembers whether the
// selection marked it as needed. Most tests build a pattern list, pass candidates through the
// selection by way of the kept helper, and compare the names marked; others ask the list directly
// about one match or one type. Marks are only ever set by the selection, so a test that selects
// again from the same candidates must clear them first.
class Candidate : public KeepObject {
public:
  Candidate(const char* vectorName, std::int32_t vectorType = 2, bool isInternal = false, bool isAci = false) {
    name = vectorName;
    type = vectorType;
    internal = isInternal;
    aci = isAci;
  }
  void markNeeded() override { needed = true; }
  bool isNeeded() const override { return needed; }
  bool needed = false;
};

// The names that the patterns keep out of the candidates, in candidate order.
std::vector<std::string> kept(const KeepList& keeps, std::deque<Candidate>& candidates, double quota = 1.0) {
  // The list holds pointers into the deque, which must not lose elements while the selection runs.
  std::vector<KeepObject*> list;
  for (Candidate& c : candidates)
    list.push_back(&c);
  selectKeptVectors(keeps, quota, list);
  std::vector<std::string> names;
  // Names are gathered from the candidates and not from the list, so the result keeps candidate
  // order whatever the ranking does to the list.
  for (const Candidate& c : candidates)
    if (c.needed)
      names.push_back(c.name.str());
  return names;
}

KeepList listOf(std::initializer_list<const char*> patterns) {
  KeepList keeps;
  for (const char* p : patterns)
    keeps.add(p);
  return keeps;
}

TEST(KeepList, PatternsSelectTheirVectors) {
  std::deque<Candidate> all = {{"out"}, {"X1.out"}, {"X1.a"}, {"X1.X2.a"}, {"i1", 3}, {"X1.i2", 3}, {"d1", 23}};
  // One star stops at its own level and two stars go to any depth, so X1.*v leaves out X1.X2.a and
  // X1.**v takes it. The same holds for exclusions: X1.~* drops X1.a but leaves X1.X2.a. A vector
  // named exactly survives an exclusion that covers it. After a caret the star also crosses dots,
  // so ^X*.a reaches X1.X2.a; without the caret X*.a matches nothing here. Exact names ignore
  // case.
  const struct {
    std::initializer_list<const char*> patterns;
    std::vector<std::string> expected;
  } table[] = {
      {{"*v"}, {"out"}},
      {{"**v"}, {"out", "X1.out", "X1.a", "X1.X2.a"}},
      {{"*i", "*d"}, {"i1", "d1"}},
      {{"**i"}, {"i1", "X1.i2"}},
      {{"X1.*v"}, {"X1.out", "X1.a"}},
      {{"X1.**v"}, {"X1.out", "X1.a", "X1.X2.a"}},
      {{"**v", "X1.~**", "X1.a"}, {"out", "X1.a"}},
      {{"**v", "X1.~*"}, {"out", "X1.X2.a"}},
      {{"^X*.a"}, {"X1.a", "X1.X2.a"}},
      {{"X*.a"}, {}},
      {{"X1.OUT", "D1"}, {"X1.out", "d1"}},
  };
  for (const auto& c : table) {
    // Each row works on its own copy, since marks left by one row would show up in the next.
    std::deque<Candidate> candidates = all;
    KeepList keeps = listOf(c.patterns);
    EXPECT_EQ(kept(keeps, candidates), c.expected) << *c.patterns.begin();
  }
}

TEST(KeepList, TypesNoPatternCanMatchAreKnownBeforeMatching) {
  // Voltages, currents, digital vectors; a type said unmatchable keeps none
  // of its candidates.
  const std::int32_t types[] = {2, 3, 23};
  // The answer may err only towards true. X1.*v asks for voltages but gives true for all three
  // types, and an exact name or a wildcard says nothing about type, so these give true as well.
  const struct {
    std::initializer_list<const char*> patterns;
    bool canMatch[3];
  } table[] = {
      {{}, {false, false, false}},
      {{"*v"}, {true, false, false}},
      {{"**v", "*d"}, {true, false, true}},
      {{"**i"}, {false, true, false}},
      {{"X1.*v"}, {true, true, true}},
      {{"R1#p"}, {true, true, true}},
      {{"^R*"}, {true, true, true}},
  };
  for (const auto& c : table) {
    KeepList keeps;
    for (const char* p : c.patterns)
      keeps.add(p);
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(keeps.canMatchType(types[t]), c.canMatch[t]) << types[t];
      std::deque<Candidate> candidates = {{"n1", types[t]}, {"R1#p", types[t]}, {"X1.a", types[t]}};
      // Only a false answer is checked against a real selection: it promises that nothing of the
      // type is kept, whereas true promises nothing.
      if (!c.canMatch[t]) {
        EXPECT_TRUE(kept(keeps, candidates).empty()) << types[t];
      }
    }
  }
}

// Depth counts the instances before the vector name: X1.out is at depth 1 and passes the limit,
// X1.X2.out is at depth 2 and does not.
TEST(KeepList, DepthLimitBoundsTheAllDepthPatterns) {
  std::deque<Candidate> candidates = {{"out"}, {"X1.out"}, {"X1.X2.out"}};
  KeepList keeps = listOf({"**v"});
  keeps.setDepthLimit(1);
  EXPECT_EQ(kept(keeps, candidates), (std::vector<std::string>{"out", "X1.out"}));
}

// X1.n is internal just like R1#int, but it is kept from the start because a pattern names it
// exactly. The general patterns take the other two only after both flags are set.
TEST(KeepList, InternalAndAciVectorsNeedTheirFlagsUnlessNamed) {
  std::deque<Candidate> candidates = {{"R1#int", 2, true}, {"Q1#c", 3, false, true}, {"X1.n", 2, true}};
  KeepList keeps = listOf({"**v", "**i", "X1.n"});
  EXPECT_EQ(kept(keeps, candidates), (std::vector<std::string>{"X1.n"}));
  keeps.setKeepInternal(true);
  keeps.setKeepAllAci(true);
  for (Candidate& c : candidates)
    c.needed = false;
  EXPECT_EQ(kept(keeps, candidates), (std::vector<std::string>{"R1#int", "Q1#c", "X1.n"}));
}

// The pattern *v alone does not reach X1.a. It does so only when X1 is marked and the list is set
// below top level; X2 is not marked, so X2.a stays out in both runs.
TEST(KeepList, TopLevelPatternsReachIntoMarkedInstancesOnlyBelowTopLevel) {
  std::deque<Candidate> candidates = {{"X1.a"}, {"X2.a"}};
  KeepList keeps = listOf({"*v"});
  keeps.takeMarkedInstances({"X1"});
  EXPECT_TRUE(kept(keeps, candidates).empty());
  keeps.setBelowTopLevel(true);
  for (Candidate& c : candidates)
    c.needed = false;
  EXPECT_EQ(kept(keeps, candidates), (std::vector<std::string>{"X1.a"}));
}

TEST(KeepList, MatchRecordsHowItMatched) {
  KeepList keeps = listOf({"**v", "X1.*i", "^Y*", "exact"});
  keeps.takeLibraryInstances({"LIB"});
  // Depth is recorded only for level and tail matches; exact names, wildcards and failed matches
  // leave it at -1. X1.X2.c fails because X1.*i covers one level only, yet outsideLibrary is
  // already set, so the marks mean nothing unless the match succeeded. LIB.X3.v matches without
  // that mark because its outer instance is a library one.
  const struct {
    Candidate candidate;
    bool matched;
    bool exactName, wildcard, parentTail, outsideLibrary, plainVoltage, plainCurrent;
    int depth;
  } cases[] = {
      {{"exact"}, true, true, false, false, false, true, false, -1},
      {{"Yes"}, true, false, true, false, false, true, false, -1},
      {{"X1.c", 3}, true, false, false, true, false, false, true, 1},
      {{"X1.X2.v"}, true, false, false, false, true, true, false, 2},
      {{"LIB.X3.v"}, true, false, false, false, false, true, false, 2},
      {{"X1.X2.c", 3}, false, false, false, false, true, false, false, -1},
  };
  for (auto c : cases) {
    KeepMatch m;
    m.candidate = &c.candidate;
    SCOPED_TRACE(c.candidate.name.str());
    EXPECT_EQ(keeps.match(m), c.matched);
    EXPECT_EQ(m.exactName, c.exactName);
    EXPECT_EQ(m.wildcard, c.wildcard);
    EXPECT_EQ(m.parentTail, c.parentTail);
    EXPECT_EQ(m.outsideLibrary, c.outsideLibrary);
    EXPECT_EQ(m.plainVoltage, c.plainVoltage);
    EXPECT_EQ(m.plainCurrent, c.plainCurrent);
    EXPECT_EQ(m.depth, c.depth);
  }
}

// Keeping internal vectors is off here, so the match rests on the name alone. The candidate's own
// internal flag is true, but the match does not record it.
TEST(KeepList, ExcludedVectorNamedExactlyIsMatchedWithoutKindMarks) {
  KeepList keeps = listOf({"R1#int"});
  Candidate internal("R1#int", 2, true);
  KeepMatch m;
  m.candidate = &internal;
  EXPECT_TRUE(keeps.match(m));
  EXPECT_TRUE(m.exactName);
  EXPECT_FALSE(m.plainVoltage);
  EXPECT_FALSE(m.internal);
  EXPECT_EQ(m.depth, -1);
}

// Ten candidates at a factor of 0.5 leave five places, and the exactly named vector takes one. The
// other four go to X1.a and X1.b at depth 1, then X1.X2.a and X1.X2.b at depth 2, so no top-level
// vector fits. Once X1 is a library instance the top level comes first: five names compete for
// four places and z, last by name, drops out. With a factor of 0 the exact name is still kept.
TEST(KeepList, QuotaKeepsTheBestRankedAndEveryExactName) {
  std::deque<Candidate> candidates;
  for (const char* name : {"X1.X2.b", "X1.a", "z", "y", "X1.X2.a", "x", "X1.b", "w", "v", "X3.X4.X5.n"})
    candidates.emplace_back(name);
  KeepList keeps = listOf({"**v", "X3.X4.X5.n"});
  // Named first, then vectors of instances outside libraries by depth, then the top level.
  EXPECT_EQ(kept(keeps, candidates, 0.5),
            (std::vector<std::string>{"X1.X2.b", "X1.a", "X1.X2.a", "X1.b", "X3.X4.X5.n"}));
  for (Candidate& c : candidates)
    c.needed = false;
  keeps.takeLibraryInstances({"X1"});
  EXPECT_EQ(kept(keeps, candidates, 0.5), (std::vector<std::string>{"y", "x", "w", "v", "X3.X4.X5.n"}))
      << "then the top level before library vectors, by name";
  for (Candidate& c : candidates)
    c.needed = false;
  EXPECT_EQ(kept(keeps, candidates, -3).size(), 1u) << "a negative factor counts as 0";
  for (Candidate& c : candidates)
    c.needed = false;
  EXPECT_EQ(kept(keeps, candidates, 7).size(), 10u) << "a factor above 1 counts as 1";
}

// Half of four candidates is two places: d1 takes the first and v1 the second, which leaves none
// for the currents.
TEST(KeepList, RankingPrefersDigitalThenVoltagesThenCurrentsAtOneDepth) {
  std::deque<Candidate> candidates = {{"c1", 3}, {"v1", 2}, {"d1", 23}, {"c0", 3}};
  KeepList keeps = listOf({"*v", "*i", "*d"});
  EXPECT_EQ(kept(keeps, candidates, 0.5), (std::vector<std::string>{"v1", "d1"}));
}

TEST(KeepList, RepeatedPatternsAndRemoval) {
  KeepList keeps = listOf({"a", "A", "*i"});
  EXPECT_EQ(keeps.patterns().size(), 2u) << "a repeated pattern is ignored, case included";
  EXPECT_EQ(keeps.remove("*I"), 1);
  EXPECT_EQ(keeps.remove("*v"), 0) << "never added: nothing removed";
  std::deque<Candidate> current = {{"i1", 3}};
  EXPECT_TRUE(kept(keeps, current).empty()) << "the level flag went with the pattern";
  EXPECT_TRUE(keeps.contains("A"));
}

} // namespace
