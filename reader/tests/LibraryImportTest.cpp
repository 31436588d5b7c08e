// The library pass: subcircuits, models and parameters that the netlist uses
// are imported from its library files, through the deck's own read loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/tests/support/DeckFixture.h"
#include "reader/tests/support/MemoryFile.h"
#include "platform/support/MessageHandler.h"

namespace {

// The tests write small library files, read a netlist that names them, and then run the library
// search, which fills in the references the netlist left open. The outcome is seen in the
// references of the top scope and in the deck's listed lines, where imported definitions are
// added. Reading must come first, since it collects both the library names and the open
// references; finishing the read, where a test does it, follows the search.
class LibraryImport : public DeckFixture {
protected:
  // The name is compared without regard to case. The result points into the deck's own list and is
  // null when the netlist never refers to such a subcircuit.
  const SubcktDefRef* subcircuit(const char* name) const {
    for (const SubcktDefRef& ref : deck.topScope->subcktRefs)
      if (ref.getName().equalsNoCase(name))
        return &ref;
    return nullptr;
  }
};

// A library subcircuit that calls a second one of its file: the second is
// found in that file first and becomes local to the first.
TEST_F(LibraryImport, SubcircuitsThatCallEachOtherComeInOnePass) {
  // The caller stands before the subcircuit it needs, so stage becomes wanted only once amp has
  // been taken. The model named unused is referred to by nothing and must not appear in the echo.
  files.write("amps.lib", "* amplifiers\n.subckt amp in out\nX1 in out stage\n.ends\n.subckt stage a b\n"
                          "R1 a b 1\n.ends\n.model unused D\n");
  ASSERT_TRUE(readNetlist("t\n.lib amps.lib\nX1 a b amp\n"));
  MemoryFile echo;
  EXPECT_TRUE(deck.searchLibraries(echo.file()));
  deck.finishRead();
  ASSERT_NE(subcircuit("amp"), nullptr);
  EXPECT_TRUE(subcircuit("amp")->isDefined());
  EXPECT_TRUE(subcircuit("amp")->isImported());
  // The first stored line is the .subckt line itself, so the call is the second.
  const NetlistLine* call = *std::next(subcircuit("amp")->getLines()->begin());
  ASSERT_EQ(call->text, "X1 in out stage");
  EXPECT_TRUE(call->subckt.isDefined());
  EXPECT_EQ(call->subckt.getName(), "amp.stage");
  const std::string path = files.path("amps.lib");
  // The text of stage is written inside amp, before the .ends of amp, because it has become local
  // to it.
  EXPECT_EQ(echo.text(), "** Imported from: " + path + "\n.subckt amp in out\nX1 in out stage\n"
                         "** Imported from: " + path + "\n.subckt stage a b\nR1 a b 1\n.ends\n\n"
                         ".ends\n\n");
}

// Neither library is enough alone: one is only in the first file, two and dmod only in the second.
TEST_F(LibraryImport, LibrariesAreSearchedInTurn) {
  files.write("first.lib", ".subckt one a\n.ends\n");
  files.write("second.lib", ".subckt two a\n.ends\n.model dmod D(is=1f)\n");
  ASSERT_TRUE(readNetlist("t\n.lib first.lib\n.lib second.lib\nX1 a one\nX2 a two\nD1 a 0 dmod\n"));
  EXPECT_TRUE(deck.searchLibraries(nullptr));
  EXPECT_TRUE(subcircuit("two")->isDefined());
  const ModelDefRef model = findModel(deck.topScope->models, ModelDefRef::create("dmod", "", lkDeviceD, false, ""));
  EXPECT_TRUE(model.isDefined());
  EXPECT_EQ(deck.listedLines.back()->text, ".model dmod D(is=1f)");
}

// One open reference is enough for a false result, though what could be found is still imported.
// The search itself records no error.
TEST_F(LibraryImport, MissingDefinitionsLeaveTheResultFalse) {
  files.write("first.lib", ".subckt one a\n.ends\n");
  ASSERT_TRUE(readNetlist("t\n.lib first.lib\nX1 a one\nX2 a nowhere\n"));
  EXPECT_FALSE(deck.searchLibraries(nullptr));
  EXPECT_TRUE(subcircuit("one")->isDefined());
  EXPECT_FALSE(subcircuit("nowhere")->isDefined());
  EXPECT_FALSE(deck.hasErrors()) << "the entry of the call reports it";
}

TEST_F(LibraryImport, NoLibraryNoSearch) {
  ASSERT_TRUE(readNetlist("t\nX1 a none\n"));
  EXPECT_FALSE(deck.searchLibraries(nullptr));
}

// Q2N2222 comes first in the file and is the beginning of the name asked for, so a comparison by
// prefix would import the wrong model. The netlist's lower case must not matter either.
TEST_F(LibraryImport, ModelsFoundByTheirWholeName) {
  files.write("models.lib", ".model Q2N2222 NPN(bf=100)\n.model Q2N2222A NPN(bf=200)\n");
  ASSERT_TRUE(readNetlist("t\n.lib models.lib\nQ1 c b e q2n2222a\n"));
  EXPECT_TRUE(deck.searchLibraries(nullptr));
  EXPECT_EQ(deck.listedLines.back()->text, ".model Q2N2222A NPN(bf=200)");
}

TEST_F(LibraryImport, ParametersTheNetlistRefersTo) {
  files.write("first.lib", ".param rload=1k\n.param gain={2*base} other=5\n");
  files.write("second.lib", ".param base=3\n.param rload=9k\n");
  // Both libraries define rload, and only the line of the first is taken. The imported gain refers
  // to base, which the netlist never mentions, so names brought in by imported lines have to be
  // searched for as well. The parameter own is defined in the netlist, after the library lines,
  // and needs no import.
  ASSERT_TRUE(readNetlist("t\n.lib first.lib\n.lib second.lib\nR1 a 0 {rload}\nE1 b 0 a 0 {gain}\n.param own=1\n"
                          "R2 a 0 {own}\n"));
  deck.searchLibraries(nullptr);
  deck.finishRead();
  std::vector<std::string> imported;
  for (const NetlistLine* line : deck.listedLines)
    if (line->kind == lkLibraryParam)
      imported.push_back(line->text.str());
  EXPECT_EQ(imported, (std::vector<std::string>{".param rload=1k", ".param gain={2*base} other=5", ".param base=3"}))
      << "the first library's definitions first, in file order";
  EXPECT_TRUE(deck.paramNames.contains("other")) << "one line defines both names";
  EXPECT_FALSE(deck.importingParams);
}

// The model m2 is in no library, so the second search still has something to look for. It meets
// the same duplicate and the same missing file but must print nothing more.
TEST_F(LibraryImport, DiagnosticsArePrintedOncePerDeck) {
  sp_SetUserOption("LibraryDiagnostics", "full");
  StringMessageHandler messages;
  ScopedDefaultMessageHandler scoped(&messages);
  files.write("dup.lib", ".model m1 D\n.model m1 D\n");
  ASSERT_TRUE(readNetlist("t\n.lib dup.lib\n.lib missing.lib\nD1 a 0 m1\nD2 a 0 m2\n"));
  deck.searchLibraries(nullptr);
  deck.searchLibraries(nullptr);
  const std::string text = messages.text();
  EXPECT_EQ(text, "Duplicate model 'm1' in library file '" + files.path("dup.lib") + "'\nCannot open library file '" +
                      files.path("missing.lib") + "'\n");
}

// The model text the first model reference of the subcircuit's device line reaches.
std::string modelOfPart(const Deck& deck) {
  // Only a diode line whose first reference is defined counts, so an empty result means that the
  // subcircuit, its line or its model was not found.
  for (const SubcktDefRef& ref : deck.topScope->subcktRefs)
    if (ref.getName() == "part")
      for (const NetlistLine* line : *ref.getLines())
        if (line->kind == lkDeviceD && line->modelRefs.front().isDefined())
          return line->modelRefs.front().get()->variants.front().text.str();
  return std::string();
}

// Both files define inner, and the is value tells them apart: 1 next to the subcircuit, 2 in the
// file that is listed first.
class EmbeddedModels : public LibraryImport {
protected:
  void SetUp() override {
    LibraryImport::SetUp();
    files.write("parts.lib", ".subckt part a\nD1 a 0 inner\n.ends\n.model inner D(is=1)\n");
    files.write("other.lib", ".model inner D(is=2)\n");
  }
  void read() {
    ASSERT_TRUE(readNetlist("t\n.lib other.lib\n.lib parts.lib\nX1 n part\nD9 n 0 inner\n"));
    deck.searchLibraries(nullptr);
  }
};

// The value 1 shows that the subcircuit's own file goes before other.lib, although other.lib comes
// earlier in the netlist.
TEST_F(EmbeddedModels, FoundInTheSubcircuitsOwnFileFirst) {
  read();
  EXPECT_EQ(modelOfPart(deck), "D (is=1)");
}

// The option is set before the netlist is read and searched. With it, list order alone counts and
// other.lib wins.
TEST_F(EmbeddedModels, WithoutTheEmbeddedSearchTheLibraryListDecides) {
  sp_SetUserOption("NoEmbedSubModels", "true");
  read();
  EXPECT_EQ(modelOfPart(deck), "D (is=2)");
}

} // namespace
