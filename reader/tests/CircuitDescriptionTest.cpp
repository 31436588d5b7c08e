// The circuit description: messages, keep resolution, node aliases, graph
// and trace requests, node parameters and the model cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "kernel/NodeTable.h"
#include "reader/tests/support/EntryFixture.h"
#include "reader/tests/support/MemoryFile.h"

namespace {

using Strings = std::vector<std::string>;

class CircuitDescriptionTest : public EntryFixture {
protected:
  // Sorted, so that the expected lists do not depend on the order in which the patterns are
  // stored.
  Strings resolvedPatterns() {
    Strings patterns;
    for (const std::string& p : circ->resolvedKeeps().patterns())
      patterns.push_back(p);
    std::sort(patterns.begin(), patterns.end());
    return patterns;
  }
  // at() throws for a name that has no alias, so a missing alias fails the test instead of
  // comparing as an empty list.
  Strings aliasMembers(const char* name) {
    Strings members;
    for (const YString& m : circ->nodeAliases().at(name).memberNames)
      members.push_back(m.str());
    return members;
  }
};

TEST_F(CircuitDescriptionTest, MessagesAreKeptOnceAndWrittenOldestFirst) {
  // Repeats are recognized on the formatted text without regard to case, so the next call adds
  // nothing and the first spelling is kept.
  circ->addError("Model '%s' failed", "Q1");
  circ->addError("MODEL 'q1' FAILED");
  circ->addError("second");
  circ->addWarning("w %d", 1);
  circ->addWarning("W 1");
  EXPECT_EQ(errors(), (Strings{"Model 'Q1' failed", "second"}));
  EXPECT_EQ(warnings(), Strings{"w 1"});
  MemoryFile file;
  EXPECT_TRUE(circ->writeErrors(file.file()));
  EXPECT_TRUE(circ->writeWarnings(file.file()));
  // Each of the two calls writes one line break ahead of its messages, not one per message.
  EXPECT_EQ(file.text(), "\n*** ERROR *** Model 'Q1' failed\n*** ERROR *** second\n\n*** WARNING *** w 1\n");

  // The option takes effect from here on: the warning already stored stays, new ones are dropped,
  // and errors are still recorded.
  options(".options nowarnings");
  circ->addWarning("dropped");
  circ->addError("kept");
  EXPECT_EQ(warnings(), Strings{"w 1"});
  EXPECT_EQ(errors().back(), "kept");

  // A second description is needed because circ already holds messages.
  CircuitDescription empty("e", &devices.database, 0, false);
  MemoryFile nothing;
  EXPECT_FALSE(empty.writeErrors(nothing.file()));
  EXPECT_EQ(nothing.text(), "") << "not even the leading line break";
}

TEST_F(CircuitDescriptionTest, KeepResolution) {
  const struct {
    std::vector<const char*> keeps;
    const char* option;
    bool keepNothing;
    Strings patterns;
    int depth;
  } cases[] = {
      {{}, nullptr, false, {"*d", "*i", "*v"}, KeepList::kNoDepthLimit},
      {{"/top"}, ".options KeepAll", false, {"*d", "*i", "*v"}, KeepList::kNoDepthLimit},
      {{}, ".options KeepAll", false, {"**d", "**i", "**v"}, KeepList::kNoDepthLimit},
      {{"/subs", "/nov"}, nullptr, false, {"**d", "**i"}, KeepList::kNoDepthLimit},
      {{"/noi"}, ".options KeepNone", false, {}, KeepList::kNoDepthLimit},
      {{"out"}, nullptr, true, {"out"}, KeepList::kNoDepthLimit},
      {{"/internal", "/allaci"}, ".options KeepNod noCur", false, {"*v"}, KeepList::kNoDepthLimit},
      {{}, ".options KeepSubcktDepth=1.5", false, {"*d", "*i", "*v"}, 2},
      {{}, ".options KeepSubcktDepth=-0.2", false, {"*d", "*i", "*v"}, KeepList::kNoDepthLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "no option");
    // Keeps and options add up in a description, so each row starts with a new one in place of the
    // fixture's.
    circ = std::make_unique<CircuitDescription>("keeps", &devices.database, 10, c.keepNothing);
    for (const char* keep : c.keeps)
      circ->addKeep(keep);
    if (c.option) {
      // The option line itself must be accepted without a message, or the resolved result would
      // say little.
      EXPECT_EQ(options(c.option), "");
    }
    // Runs after both keeps and options have been entered, because the outcome depends on their
    // combination.
    circ->resolveKeeps();
    EXPECT_EQ(resolvedPatterns(), c.patterns);
    EXPECT_EQ(circ->resolvedKeeps().depthLimit(), c.depth);
  }
}

TEST_F(CircuitDescriptionTest, KeepOptionsReachTheSelection) {
  class Vector : public KeepObject {
  public:
    Vector(const char* vectorName, bool isInternal) {
      name = vectorName;
      internal = isInternal;
    }
    // The only trace selectNeeded leaves on an object here, read back through the flag below.
    void markNeeded() override { needed = true; }
    bool needed = false;
  };
  Vector plain("out", false), internal("R1#int", true), deep("X1.out", false);
  circ->addKeep("/internal");
  circ->addLibraryInstance("X1");
  // Resolution has to follow the keeps and the library instance, and selection has to follow
  // resolution, since selectNeeded works with the resolved list.
  circ->resolveKeeps();
  circ->selectNeeded({&plain, &internal, &deep});
  EXPECT_TRUE(plain.needed);
  EXPECT_TRUE(internal.needed) << "/internal lets internal vectors be kept";
  EXPECT_FALSE(deep.needed);
  std::list<YString> unaliased;
  circ->collectUnaliasedKeepNames(unaliased);
  EXPECT_TRUE(unaliased.empty()) << "level patterns hold a '*', switch words are gone";
}

TEST_F(CircuitDescriptionTest, PinCurrentPlaceholderStandsOnlyAlone) {
  circ->addNodeAlias("X1#a", "0", aliasPinCurrent, false);
  circ->addNodeAlias("X1#a", "R1#p", aliasPinCurrent, false);
  EXPECT_EQ(aliasMembers("X1#a"), Strings{"R1#p"});
  circ->addNodeAlias("X1#b", "R2#p", aliasPinCurrent, false);
  circ->addNodeAlias("X1#b", "0", aliasPinCurrent, false);
  EXPECT_EQ(aliasMembers("X1#b"), Strings{"R2#p"});
  // With nothing but placeholders the alias keeps a single member, shown as "$$zero", however
  // often "0" is added.
  circ->addNodeAlias("X1#c", "0", aliasPinCurrent, true);
  circ->addNodeAlias("X1#c", "0", aliasPinCurrent, true);
  EXPECT_EQ(aliasMembers("X1#c"), Strings{"$$zero"});
  // The lookup ignores case, and the hidden mark comes from the last argument of addNodeAlias.
  EXPECT_TRUE(circ->nodeAliases().at("x1#C").isHidden);
  // X1#a has an alias and so is left out of the collected names; "plain" has none and is returned.
  circ->addKeep("X1#a");
  circ->addKeep("plain");
  std::list<YString> unaliased;
  circ->collectUnaliasedKeepNames(unaliased);
  EXPECT_EQ(unaliased, std::list<YString>{"plain"});
}

TEST_F(CircuitDescriptionTest, GraphAndTraceRequests) {
  NetlistLine line{YString(".graph")};
  // The first text is the expression and the rest are name and value pairs. "noexpand" is consumed
  // as a switch, so of the two pairs only "color" is left as a property.
  circ->addGraph({"V(out)-x", "noexpand", "true", "color", "red"}, line, true, "X1", 1);
  ASSERT_EQ(circ->graphs().size(), 1u);
  const GraphRecord& graph = circ->graphs().front();
  EXPECT_EQ(graph.properties.size(), 1u);
  EXPECT_EQ(graph.properties[0].name, "color");
  EXPECT_EQ(graph.properties[0].value, "red");
  EXPECT_EQ(graph.contextPath, "X1");
  EXPECT_TRUE(graph.fromGraphLine);
  // Both operands of "V(out)-x" become kept names, so the data the graph needs is saved.
  EXPECT_TRUE(circ->isKeptName("out"));
  EXPECT_TRUE(circ->isKeptName("x"));
  circ->addGraph({"plain"}, line, false, "", 1);
  EXPECT_TRUE(circ->isKeptName("plain"));

  // The last text names the graph and each one before it is a trace, so this adds two records, for
  // A and B. The lone text in the next call has nothing left to draw and adds none: 2 + 2 + 0
  // makes the 4 checked below.
  circ->addTraceRequests({"A", "B", "G"}, line);
  circ->addTraceRequests({"alone"}, line);
  ASSERT_EQ(circ->graphs().size(), 4u);
  const GraphRecord& trace = circ->graphs().back();
  EXPECT_EQ(trace.expression, "B");
  EXPECT_EQ(trace.properties.size(), 1u);
  EXPECT_EQ(trace.properties[0].name, "Graphname");
  EXPECT_EQ(trace.properties[0].value, "G");
  EXPECT_FALSE(trace.fromGraphLine);
  EXPECT_FALSE(circ->isKeptName("A")) << ".TRACE keeps nothing";
}

TEST_F(CircuitDescriptionTest, PrintValuesOnceByNameAndAnalysis) {
  circ->addPrintValue("V(a)", 2, "V(a)");
  // Differs from the first only in case and has the same analysis number, so it is not stored
  // again; the next call has another number and is.
  circ->addPrintValue("v(A)", 2, "V(a)");
  circ->addPrintValue("V(a)", 3, "V(a)");
  std::list<PrintValue> tran;
  circ->getPrintValues(2, tran);
  EXPECT_EQ(tran.size(), 1u);
  std::list<PrintValue> ac;
  circ->getPrintValues(3, ac);
  EXPECT_EQ(ac.size(), 1u);
}

TEST_F(CircuitDescriptionTest, NodeParametersAsNumbersOrExpressions) {
  // Braces or single quotes mark an expression and are removed from the stored text; a plain
  // number is converted, so "1.5m" becomes 0.0015.
  circ->setNodeParams({{"a", "1.5m"}, {"b", "{v0*2}"}, {"c", "'x'"}}, "nodeset");
  // An unknown parameter name must leave nothing behind, which is why three entries are expected
  // below and not four.
  circ->setNodeParams({{"a", "1"}}, "nosuchparameter");
  const auto& pending = CKTgetNodeTable(circ->circuit())->pendingParams();
  // Stops the test on a wrong size, because the checks below read the last and the first two
  // entries.
  ASSERT_EQ(pending.size(), 3u);
  // The newest entry is at the front, so a, entered first, is at the back, and the walk from the
  // beginning meets c and then b.
  EXPECT_EQ(pending.back().nodeName, "a");
  EXPECT_DOUBLE_EQ(pending.back().value.real(), 1.5e-3);
  auto it = pending.begin();
  EXPECT_STREQ(it->value.expression(), "x");
  ++it;
  EXPECT_STREQ(it->value.expression(), "v0*2");
}

TEST_F(CircuitDescriptionTest, ModelCacheKeysByNameQualifierAndType) {
  DEVmodel* first = nullptr;
  DEVmodel* again = nullptr;
  DEVmodel* bin = nullptr;
  // Starts as true so that the first call has to write false itself.
  bool found = true;
  ASSERT_TRUE(circ->findOrCreateModel(devices.resistor, "RM", "", "", first, found, false));
  EXPECT_FALSE(found);
  // Only the case of the name differs, so the cached record must come back and not a second model.
  ASSERT_TRUE(circ->findOrCreateModel(devices.resistor, "rm", "", "", again, found, false));
  EXPECT_TRUE(found);
  EXPECT_EQ(first, again);
  // The qualifier is joined to the name with a dot, giving "RM.2", a model separate from plain RM.
  ASSERT_TRUE(circ->findOrCreateModel(devices.resistor, "RM", "2", "", bin, found, false));
  EXPECT_FALSE(found);
  EXPECT_STREQ(bin->name, "RM.2");
  // The same name of another type is another model, also right after it.
  DEVmodel* other = nullptr;
  ASSERT_TRUE(circ->findOrCreateModel(devices.bjt, "rm.2", "", "", other, found, false));
  EXPECT_FALSE(found);
  EXPECT_NE(other, bin);
  const struct {
    int type;
    const char* name;
    DEVmodel* expected;
  } lookups[] = {{devices.bjt, "RM.2", other}, {devices.resistor, "rm", first}, {devices.resistor, "Rm", first},
                 {devices.resistor, "rm.2", bin}, {devices.bjt, "rm.2", other}};
  // Rows of both types are mixed, and the last two ask for "rm.2" first as a resistor and then as
  // a bipolar transistor, so an answer remembered by name alone would be wrong. "rm.2" with an
  // empty qualifier must also find the model that was made from "RM" and "2".
  for (const auto& k : lookups) {
    DEVmodel* model = nullptr;
    ASSERT_TRUE(circ->findOrCreateModel(k.type, k.name, "", "", model, found, false)) << k.name;
    EXPECT_TRUE(found) << k.name;
    EXPECT_EQ(model, k.expected) << k.name;
  }
}

} // namespace
