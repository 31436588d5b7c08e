// Interning (exact, stable pointers) and name spaces (case-blind, ambiguous
// and undefined answers).
#include "kernel/CktSymbolTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "kernel/tests/TestCircuit.h"

namespace {

TEST(CktSymbolTable, InterningIsExactAndStable) {
  TestCircuit c;
  std::string text = "Net1";
  const char* first = CKTinternName(c, text.c_str());
  text[0] = 'X'; // the stored copy is independent of the caller's buffer
  EXPECT_STREQ(first, "Net1");
  EXPECT_EQ(CKTinternName(c, "Net1"), first);
  EXPECT_EQ(devif_InternString(c, "Net1"), first);
  EXPECT_EQ(CKTinternString(c, YString("Net1")), first);
  const char* out = nullptr;
  EXPECT_EQ(CKTinternNameOut(c, &out, "Net1"), OK);
  EXPECT_EQ(out, first);
  EXPECT_NE(CKTinternName(c, "NET1"), first) << "letter case counts";
  for (int i = 0; i < 5000; ++i)
    CKTinternName(c, ("n" + std::to_string(i)).c_str());
  EXPECT_EQ(CKTinternName(c, "Net1"), first) << "growth keeps the pointers";
}

// A stored copy passed back is itself; a pointer into the middle of one is
// another text, interned on its own like a copy from any other buffer.
TEST(CktSymbolTable, PointersIntoStoredTextsAreInternedAsTheirOwnText) {
  struct Case {
    std::size_t offset;
    const char* tail;
  };
  const Case cases[] = {{0, "node42"}, {1, "ode42"}, {4, "42"}, {6, ""}};
  for (const Case& k : cases) {
    TestCircuit c;
    const char* stored = CKTinternName(c, std::string("node42").c_str());
    const char* inside = CKTinternName(c, stored + k.offset);
    EXPECT_EQ(inside, CKTinternName(c, std::string(k.tail).c_str())) << k.tail;
    EXPECT_STREQ(inside, k.tail);
    EXPECT_EQ(inside == stored + k.offset, k.offset == 0) << k.tail;
  }
}

TEST(CktSymbolTable, ManyAndLongTextsKeepTheirCopies) {
  // Enough names to fill several storage blocks, with texts longer than a
  // block's share between them.
  TestCircuit c;
  std::vector<std::string> texts;
  for (int i = 0; i < 40000; ++i)
    texts.push_back(i % 5000 == 7 ? std::string(20000 + i, 'a' + i % 26) : "R" + std::to_string(i) + "_node");
  std::vector<const char*> stored;
  for (const std::string& text : texts)
    stored.push_back(CKTinternName(c, text.c_str()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(std::string(stored[i]), texts[i]) << i;
    ASSERT_EQ(CKTinternName(c, texts[i].c_str()), stored[i]) << i;
  }
}

TEST(CktSymbolTable, ThreadsInternTheSameNamesToOnePointer) {
  TestCircuit c;
  std::vector<std::vector<const char*>> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i)
        seen[t].push_back(CKTinternName(c, ("shared" + std::to_string(i)).c_str()));
    });
  for (std::thread& t : threads)
    t.join();
  for (int t = 1; t < 4; ++t)
    EXPECT_EQ(seen[t], seen[0]);
}

struct NameSpaceCase {
  const char* name;
  std::vector<int> addedAs;
  int expected;
};

TEST(CktNameSpace, KindOfANameFromItsDefinitions) {
  const NameSpaceCase cases[] = {
      {"never", {}, NameSpaceUndefined},
      {"n1", {NameSpaceNode}, NameSpaceNode},
      {"twice", {NameSpaceNode, NameSpaceNode}, NameSpaceNode},
      {"both", {NameSpaceParameter, NameSpaceNode}, NameSpaceAmbiguous},
      {"fn", {NameSpaceFunction}, NameSpaceFunction},
      {"Mixed", {NameSpaceModel}, NameSpaceModel},
  };
  TestCircuit c;
  for (const NameSpaceCase& k : cases)
    for (int kind : k.addedAs)
      EXPECT_EQ(CKTaddToNameSpace(c, YString(k.name), kind), OK);
  for (const NameSpaceCase& k : cases) {
    int kind = -1;
    EXPECT_EQ(CKTfindNameSpace(c, YString(k.name), &kind), OK);
    EXPECT_EQ(kind, k.expected) << k.name;
  }
  int kind = -1;
  CKTfindNameSpace(c, YString("MIXED"), &kind);
  EXPECT_EQ(kind, NameSpaceModel) << "lookups ignore case";
  EXPECT_EQ(CKTisNameInSpace(c, YString("BOTH"), NameSpaceParameter), OK);
  EXPECT_EQ(CKTisNameInSpace(c, YString("both"), NameSpaceInstance), E_NOTFOUND);
  EXPECT_EQ(CKTisNameInSpace(c, YString("never"), NameSpaceNode), E_NOTFOUND);
}

TEST(CktNameSpace, InternedNamesJoinTheSameDefinitions) {
  TestCircuit c;
  const char* node = CKTinternName(c, "Out");
  EXPECT_FALSE(CKTclaimName(c, node, NameSpaceNode));
  EXPECT_TRUE(CKTclaimName(c, node, NameSpaceNode));
  int kind = -1;
  CKTfindNameSpace(c, YString("out"), &kind);
  EXPECT_EQ(kind, NameSpaceNode);
  // Another spelling of the name, added either way, makes it ambiguous.
  CKTclaimName(c, CKTinternName(c, "OUT"), NameSpaceInstance);
  CKTaddToNameSpace(c, YString("oUt"), NameSpaceModel);
  CKTfindNameSpace(c, YString("Out"), &kind);
  EXPECT_EQ(kind, NameSpaceAmbiguous);
  for (int each : {NameSpaceNode, NameSpaceInstance, NameSpaceModel})
    EXPECT_EQ(CKTisNameInSpace(c, YString("out"), each), OK) << each;
}

TEST(CktNameSpace, SpellingsShareDefinitionsWhileTheTableGrows) {
  // Each name is defined under one spelling, another spelling is interned
  // beside it, and the table grows many times over before a third spelling
  // asks: the definitions stay with the name, the spellings stay apart.
  constexpr int kNames = 3000;
  const auto spelled = [](const char* stem, int i) { return stem + std::to_string(i); };
  const auto kindOf = [](int i) { return i % 3 == 0 ? NameSpaceNode : i % 3 == 1 ? NameSpaceInstance : NameSpaceModel; };
  TestCircuit c;
  for (int i = 0; i < kNames; ++i) {
    EXPECT_FALSE(CKTclaimName(c, spelled("Net", i).c_str(), kindOf(i)));
    CKTinternName(c, spelled("NET", i).c_str());
  }
  for (int i = 0; i < kNames; ++i) {
    EXPECT_TRUE(CKTclaimName(c, spelled("net", i).c_str(), kindOf(i))) << i;
    int kind = -1;
    CKTfindNameSpace(c, YString(spelled("nEt", i)), &kind);
    EXPECT_EQ(kind, kindOf(i)) << i;
    EXPECT_NE(CKTinternName(c, spelled("NET", i).c_str()), CKTinternName(c, spelled("Net", i).c_str()));
  }
}

TEST(CktNameSpace, ClaimsSayWhetherTheKindDefinedTheNameAndReleasesUndoThem) {
  // Steps on one circuit in order: claim (or release) a spelling in a kind;
  // for a claim, whether that kind defined the name already.
  struct Step {
    const char* name;
    int kind;
    bool release;
    bool definedBefore;
  };
  const Step steps[] = {
      {"R1", NameSpaceInstance, false, false}, {"R1", NameSpaceInstance, false, true},
      {"r1", NameSpaceInstance, false, true},  {"R1", NameSpaceNode, false, false},
      {"R1", NameSpaceInstance, true, false},  {"R1", NameSpaceInstance, false, false},
      {"Q9", NameSpaceModel, true, false},     {"Q9", NameSpaceModel, false, false},
  };
  TestCircuit c;
  for (const Step& step : steps) {
    const char* interned = CKTinternName(c, step.name);
    if (step.release)
      CKTreleaseName(c, interned, step.kind);
    else
      EXPECT_EQ(CKTclaimName(c, interned, step.kind), step.definedBefore) << step.name << " in " << step.kind;
  }
  int kind = -1;
  CKTfindNameSpace(c, YString("r1"), &kind);
  EXPECT_EQ(kind, NameSpaceAmbiguous) << "a node and an instance";
  CKTreleaseName(c, CKTinternName(c, "R1"), NameSpaceNode);
  CKTfindNameSpace(c, YString("R1"), &kind);
  EXPECT_EQ(kind, NameSpaceInstance);
  CKTreleaseName(c, CKTinternName(c, "R1"), NameSpaceInstance);
  CKTfindNameSpace(c, YString("R1"), &kind);
  EXPECT_EQ(kind, NameSpaceUndefined) << "no kind left";
}

} // namespace
