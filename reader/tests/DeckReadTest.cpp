// Reading a netlist into a deck: scopes, stored and dropped lines, end text,
// simulator sections, entry order, subcircuit and model definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reader/deck/EntryHandlers.h"
#include "reader/deck/ReadHandlers.h"
#include "reader/deck/RowOfKind.h"
#include "reader/tests/support/DeckFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Gives the reading tests a suite name of their own; the deck, the temporary files and the helpers
// come from DeckFixture.
class DeckRead : public DeckFixture {};

// Compares the two orders a deck keeps: topLines in the order of entry, and the listing in the
// order of reading.
TEST_F(DeckRead, TitleLinesAndEntryOrder) {
  readAndFinish("My circuit\nR1 a b {p}\n.param p=1k\n.func f(x) {x}\n.options reltol=1m\n* note\nV1 a 0 1\n"
                ".temp 27\n");
  EXPECT_EQ(deck.title, "My circuit");
  // Options come first, then functions, then parameters, then devices, so that R1 finds p although
  // .param stands below it. The .temp line has become an .options line and moves to the front with
  // the other one.
  EXPECT_EQ(texts(deck.topLines),
            (Lines{".options reltol=1m", ".options temp=27", ".func f(x) {x}", ".param p=1k", "R1 a b {p}", "V1 a 0 1"}));
  EXPECT_EQ(listed(), (Lines{"R1 a b {p}", ".param p=1k", ".func f(x) {x}", ".options reltol=1m", "V1 a 0 1",
                             ".options temp=27"}))
      << "the listing keeps reading order; comments are not stored";
  // The title and the comment are not among the stored lines: eight lines are read and six remain.
  EXPECT_EQ(deck.allLines.size(), 6u);
}

// Lines of spaces or a tab must not be taken for devices with an empty name, which would be
// reported as errors.
TEST_F(DeckRead, BlankLinesAreNoDeviceLines) {
  readAndFinish("t\n\n   \nR1 a b 1\n\t\n");
  EXPECT_EQ(listed(), (Lines{"R1 a b 1"}));
  EXPECT_FALSE(deck.hasErrors());
}

// The analysis given as end text takes the place of .tran and .op, which disappear from the
// listing too. Device lines are untouched.
TEST_F(DeckRead, EndTextReplacesTheNetlistsAnalysisLines) {
  readAndFinish("t\nR1 a 0 1\n.tran 1n 1u\n.op\n", ".ac dec 10 1 1k");
  EXPECT_EQ(listed(), (Lines{"R1 a 0 1", ".ac dec 10 1 1k"}));
  ASSERT_EQ(deck.analysisLines.size(), 1u);
  // The line did not come from a file, so its file name is empty.
  EXPECT_EQ(deck.analysisLines.front()->fileName, "");
  EXPECT_EQ(deck.countAnalysisLines(), 1);
}

// With no end text the netlist's own analyses stay, in the order in which they were read.
TEST_F(DeckRead, AnalysisLinesWithoutEndText) {
  readAndFinish("t\n.tran 1n 1u\n.op\n.options x=1\n");
  EXPECT_EQ(texts(deck.analysisLines), (Lines{".tran 1n 1u", ".op"}));
  EXPECT_EQ(texts(deck.topLines), (Lines{".options x=1"})) << "analysis lines are no scope lines";
}

TEST_F(DeckRead, SubcircuitScopes) {
  sp_SetUserOption("WarnSubControls", "true");
  // The definition holds one device and three controls. The analysis and .temp lines vanish, while
  // .options is moved out to the top scope and gets a warning. The second .ends has nothing left
  // to close.
  readAndFinish("t\n.subckt amp in out\nR1 in out 1\n.tran 1n 1u\n.temp 50\n.options gmin=1p\n.ends\n"
                ".ends\nX1 a b amp\n");
  const SubcktDefRef amp = deck.topScope->subcktRefs.front();
  ASSERT_TRUE(amp.isDefined());
  EXPECT_EQ(amp.getName(), "amp");
  EXPECT_EQ(texts(*amp.getLines()), (Lines{".subckt amp in out", "R1 in out 1"}))
      << "the analysis and .temp lines are dropped inside the definition";
  // Each .ends is stored in the scope that encloses it after the handler ran.
  EXPECT_EQ(texts(deck.topLines), (Lines{".options gmin=1p", ".ends", ".ends", "X1 a b amp"}));
  // The unmatched .ends carries an error but is still stored and listed, so the user sees the
  // message at the place where it arose.
  EXPECT_EQ(listed(), (Lines{".subckt amp in out", "R1 in out 1",
                             ".options gmin=1p | *** Warning *** Unexpected dot control in subcircuit", ".ends",
                             ".ends | *** ERROR *** .ENDS control found without matching .SUBCKT", "X1 a b amp"}));
  EXPECT_TRUE(deck.hasErrors());
  // The call and the definition share one object, which is why the raw pointers are compared and
  // not the names.
  EXPECT_EQ(deck.topLines.back()->subckt.get(), amp.get());
}

// A definition still open at the end of the netlist must not remain on the scope stack, or later
// lines would go on landing in its body.
TEST_F(DeckRead, UnclosedDefinitionIsClosedByTheLibraryPass) {
  readAndFinish("t\n.subckt open a\nR1 a 0 1\n");
  const SubcktDefRef open = deck.topScope->subcktRefs.front();
  EXPECT_EQ(texts(*open.getLines()), (Lines{".subckt open a", "R1 a 0 1"}));
  // Every line after it became part of the definition: the .subckt line says so.
  EXPECT_EQ(listed(), (Lines{".subckt open a | *** ERROR *** Sub-circuit 'open' has no .ENDS: every line after its "
                             ".SUBCKT became part of it",
                             "R1 a 0 1"}));
  EXPECT_TRUE(deck.hasErrors());
  EXPECT_TRUE(deck.scopeStack.empty());
}

// B is defined inside A and is known as "A.B". The call within A says just "B" and must still find
// it.
TEST_F(DeckRead, NestedDefinitionTakesTheOuterName) {
  readAndFinish("t\n.subckt A p\n.subckt B q\nR1 q 0 1\n.ends\nX1 p B\n.ends\n");
  const SubcktDefRef a = deck.topScope->subcktRefs.front();
  ASSERT_EQ(a.getName(), "A");
  // The last line of A's body is the call, because the outer .ends is stored in the scope around
  // A.
  const NetlistLine* call = a.getLines()->back();
  EXPECT_EQ(call->text, "X1 p B");
  EXPECT_EQ(call->subckt.getName(), "A.B");
  EXPECT_TRUE(call->subckt.isDefined());
}

TEST_F(DeckRead, DefinitionsAndCalls) {
  // Covers calls before and after a definition, a duplicate, two definitions without a name, a
  // library-qualified name, a call without a name, and two calls in "vars:" syntax.
  readAndFinish("t\nX1 a b amp\n.subckt amp in out\n.ends\n.subckt amp in out\nR1 in out 1\n.ends\nX2 a b amp\n"
                ".subckt\n.ends\n.subckt\n.ends\nX3 a b <lib>other\nX4 a b amp vars: x=1\n"
                "X5 a b amp pinnames: p q vars: x=1\nX6\n");
  auto& refs = deck.topScope->subcktRefs;
  std::vector<std::string> names;
  for (const SubcktDefRef& ref : refs)
    names.push_back(ref.getQualifiedName().str());
  // New references are put at the front, so the list reads backwards: the back entry is the amp
  // created by X1, followed towards the front by the duplicate amp, the two unnamed definitions
  // under generated names, and X3's library reference.
  EXPECT_EQ(names, (Lines{"<lib>other", "$$dummy2", "$$dummy1", "amp", "amp"}));
  const auto lines = listed();
  // Indexes count listed lines from 0 without the title: X1 is 0, the first definition is 1 and 2,
  // and so the repeated .subckt is 3.
  EXPECT_EQ(lines[3], ".subckt amp in out | *** ERROR *** Sub-circuit 'amp' has already been defined");
  EXPECT_EQ(lines[7], ".subckt | *** ERROR *** Missing sub-circuit name");
  EXPECT_EQ(lines[12], "X6 | *** ERROR *** No sub-circuit name specified");
  // X1 made the placeholder that the first .subckt filled; X2 sees the second body.
  const NetlistLine* x1 = deck.listedLines.front();
  // Six places after X1 comes X2, following two lines of the first definition and three of the
  // second.
  const NetlistLine* x2 = *std::next(deck.listedLines.begin(), 6);
  EXPECT_EQ(x1->subckt.get(), refs.back().get());
  EXPECT_EQ(x2->subckt.get(), (*std::next(refs.begin(), 3)).get());
  // Two lines, .subckt and R1, identify the second body; the first definition has no device and
  // would hold one.
  EXPECT_EQ(x2->subckt.get()->lines.size(), 2u);
  // vars: lines go through the Tarvix preprocessor and are read after the file.
  EXPECT_EQ(std::count_if(deck.allLines.begin(), deck.allLines.end(),
                          [](const NetlistLine& line) { return line.text.str().rfind("X4", 0) == 0; }),
            2)
      << "the marked line and its translation";
  ASSERT_EQ(lines.size(), 15u) << "the two marked lines are listed only as translated";
  EXPECT_EQ(lines[13], "X4 a b amp params: x=1");
  EXPECT_EQ(lines[14], "X5 a b amp pinnames: p q params: x=1");
  EXPECT_TRUE(deck.messages.empty());
}

TEST_F(DeckRead, DuplicateSubcircuitsMayBeAllowed) {
  // Same situation as the duplicate reported above, with the option set before reading; the second
  // definition must then pass without an error.
  sp_SetUserOption("AllowDupSubckts", "true");
  readAndFinish("t\n.subckt amp a\n.ends\n.subckt amp a\n.ends\n");
  EXPECT_FALSE(deck.hasErrors());
}

TEST_F(DeckRead, ModelDefinitions) {
  // The rows come in groups: names starting with a digit, variants of one name, inheritance,
  // incomplete or unknown types, and equal names for different kinds of device. The indexes below
  // follow the order of these lines, starting at 0.
  readAndFinish("t\n.model 2N2222 NPN\n.model 1N4148 D\n.model Q1 NPN\n.model Q1.pspice NPN\n.model Q1 NPN\n"
                ".model D1 ako:D0 D(is=1e-15)\n.model D2 $inherit\n.model 0 D\n.model X\n.model M1 FOO\n"
                ".model L1 NMOS level=1\n.model L1 PMOS level=1\n.model L2 D level=1\n.model L2 NPN level=1\n"
                ".model L3 D level=1\n.model L3 NPN level=2\n");
  const auto lines = listed();
  // A leading digit is refused for the transistor model but accepted for the diode 1N4148 in the
  // next line, so the rule depends on the kind of device.
  EXPECT_EQ(lines[0], ".model 2N2222 NPN | *** ERROR *** Cannot use model name starting with a digit for this type of device");
  EXPECT_EQ(lines[1], ".model 1N4148 D");
  // The suffix makes this a variant of Q1 and not a duplicate. The plain Q1 that follows has the
  // same name and the same empty variant as the first one, and is refused.
  EXPECT_EQ(lines[3], ".model Q1.pspice NPN");
  EXPECT_EQ(lines[4], ".model Q1 NPN | *** ERROR *** Model 'Q1' has already been defined");
  // $inherit takes the type from a base model, so it is an unknown type when no "ako:" names one.
  EXPECT_EQ(lines[6], ".model D2 $inherit | *** ERROR *** Unknown model type '$inherit'");
  EXPECT_EQ(lines[7], ".model 0 D | *** ERROR *** Cannot use '0' as a model name");
  EXPECT_EQ(lines[8], ".model X | *** ERROR *** Incomplete model definition: missing model name or type");
  EXPECT_EQ(lines[9], ".model M1 FOO | *** ERROR *** Unknown model type 'FOO'");
  // NMOS and PMOS models are of one line kind: one definition, one variant.
  EXPECT_EQ(lines[11], ".model L1 PMOS level=1 | *** ERROR *** Model 'L1' has already been defined");
  // Models of one name for different kinds may coexist only at different levels.
  EXPECT_EQ(lines[13], ".model L2 NPN level=1 | *** ERROR *** Model 'L2' has already been defined");
  // L3 exists as a diode at level 1 and as an NPN at level 2, which is allowed. L2 has both at
  // level 1 and is refused.
  EXPECT_EQ(lines[15], ".model L3 NPN level=2");
  // The lookup spells the name in lower case although the netlist has "Q1": model names are
  // matched without regard to case.
  const ModelDefRef q1 = findModel(deck.topScope->models, ModelDefRef::create("q1", "", lkDeviceQ, false, ""));
  ASSERT_TRUE(q1.isDefined());
  EXPECT_TRUE(q1.hasVariant(""));
  EXPECT_TRUE(q1.hasVariant("PSPICE"));
  const ModelDefRef d1 = findModel(deck.topScope->models, ModelDefRef::create("D1", "", lkDeviceD, false, ""));
  EXPECT_EQ(d1.getBaseName(), "D0");
  // The test is for a reference and not for a definition: D0 is mentioned by D1 but has no .model
  // line in this netlist.
  EXPECT_FALSE(findModel(deck.topScope->models, ModelDefRef::create("D0", "", lkDeviceD, false, "")).isNull())
      << "the base model is referred to, so the library pass can import it";
}

TEST_F(DeckRead, InheritanceOnceTheBaseIsRead) {
  // D1 names its base before the base has been read, D3 after it. Both must inherit, so the first
  // has to wait until D0 is defined.
  readAndFinish("t\n.model D1 ako:D0 D(is=1e-15)\n.model D0 D(is=1e-14)\n.model D3 ako:D0 $inherit\n");
  int inherited = 0;
  // The comparison yields 0 or 1 and is added up, so the total counts the matching log entries
  // wherever they stand in the log.
  for (const std::string& call : entry.log)
    inherited += call == "inherit:D1<-D0" || call == "inherit:D3<-D0";
  EXPECT_EQ(inherited, 2);
}

TEST_F(DeckRead, GlobalParamAndFuncNames) {
  // Mixes names at top level with names inside a subcircuit, and includes a function written as a
  // parameter and a .func line that is cut off after its bracket.
  readAndFinish("t\n.global gnd! vcc\n.global VCC\n.param a=1 b=2 f(x)={x}\n.func g() {1}\n.func bad(\n"
                ".subckt s n\n.param c=3\n.func h(y) {y}\n.ends\n");
  // "vcc" and "VCC" are one node, so three mentions give two entries.
  EXPECT_EQ(deck.globalNodes.size(), 2u);
  EXPECT_TRUE(deck.paramNames.contains("A"));
  EXPECT_TRUE(deck.paramNames.contains("b"));
  EXPECT_FALSE(deck.paramNames.contains("c"));
  EXPECT_TRUE(deck.functionNames.contains("f"));
  EXPECT_TRUE(deck.functionNames.contains("g"));
  // f comes from the .param line and g from .func. The unfinished "bad(" is not added, and h
  // belongs to the subcircuit.
  EXPECT_EQ(deck.functionNames.size(), 2u);
  const SubcktDef* s = deck.topScope->subcktRefs.front().get();
  // Names defined within a definition are kept with it and stay out of the deck's own sets: c is
  // here and not in deck.paramNames.
  EXPECT_EQ(s->paramNames, (std::list<YString>{"c"}));
  ASSERT_EQ(s->localNames.size(), 1u);
  EXPECT_EQ(s->localNames.front().name, "h");
  EXPECT_FALSE(s->localNames.front().flag);
}

TEST_F(DeckRead, SimulatorSections) {
  // Under "tarvix" the device R1 is dropped while .options is kept. Switching to SPICE, in
  // whatever case, lets devices through again, and the unknown name "nobody" does not shut them
  // out.
  readAndFinish("t\n.simulator tarvix\nR1 a b 1\n.options x=1\n.simulator SPICE\nR2 a b 2\n.simulator nobody\n"
                "R3 a b 3\n");
  EXPECT_EQ(listed(), (Lines{".simulator tarvix", ".options x=1", ".simulator SPICE", "R2 a b 2",
                             ".simulator nobody", "R3 a b 3"}));
}

TEST_F(DeckRead, LibraryFileEmbeddedFileMapAndPostProcess) {
  // Puts the controls that reach outside the netlist into one deck: a library, an embedded file,
  // device mapping and post-processing. The second .file repeats the first name in capitals and
  // has to be refused as a duplicate.
  readAndFinish("t\n.lib models.lib\n.lib\n.file data.txt\n1 2\n\n3 4\n.endf\n.file DATA.TXT\nx\n.endf\n"
                ".map ModelName=R, Level=0\n.map \"bad=1\"\n.subckt s a\n.map inner=1\n.ends\n"
                ".post_process myscript a 'b'\n.post_process data.txt\n");
  const std::string library = files.path("models.lib");
  EXPECT_EQ(deck.libraryFiles, (std::list<YString>{YString(library)})) << "beside the netlist";
  // The embedded text is written to a real file, and this lookup maps the name used in the netlist
  // to that file's path. An empty path would mean that no such file was made, so it is checked
  // before opening.
  const std::string path = deck.getEmbeddedFilePath("data.txt").str();
  ASSERT_FALSE(path.empty());
  std::ifstream written(path);
  std::stringstream content;
  content << written.rdbuf();
  // The blank line between the two data lines belongs to the file's content and must survive,
  // although blank lines are dropped elsewhere in a netlist.
  EXPECT_EQ(content.str(), "1 2\n\n3 4\n");
  // The top-level .map lines are listed first, ahead of the .lib line that precedes them in the
  // netlist. The library name appears quoted and with its full path, and the failure to open it is
  // a warning and not an error.
  EXPECT_EQ(listed(), (Lines{".map ModelName=R, Level=0", ".map \"bad=1\" | *** ERROR *** config bad=1",
                             ".lib \"" + library + "\" | *** Warning *** Cannot open '" + library + "' in .LIB control",
                             ".lib | *** ERROR *** No library specified for .LIB control",
                             ".file data.txt", "1 2", "", "3 4", ".endf",
                             ".file DATA.TXT | *** ERROR *** Cannot open file 'DATA.TXT'\nPossibly duplicate .FILE control",
                             "x", ".endf", ".subckt s a", ".map inner=1", ".ends", ".post_process myscript a 'b'",
                             ".post_process data.txt"}));
  EXPECT_EQ(std::count(entry.log.begin(), entry.log.end(), "map:ModelName=R,Level=0"), 1);
  EXPECT_EQ(std::count(entry.log.begin(), entry.log.end(), "map:inner=1"), 0) << ".map in a subcircuit has no effect";
  ASSERT_EQ(deck.postProcessLines.size(), 2u);
  // The arguments are passed on as one quoted string. From a 'b' the inner quotes are doubled to a
  // ''b'', single quotes are put around that, and double quotes around the whole.
  EXPECT_EQ(deck.postProcessLines[0].command, "myscript \"'a ''b'''\"");
  EXPECT_EQ(deck.postProcessLines[0].kind, 3);
  // The name matches the embedded file, so the command becomes the path of the file written for
  // it.
  EXPECT_EQ(deck.postProcessLines[1].command, YString(path));
  const NetlistLine* fileLine = nullptr;
  // The stored line is searched for in allLines and not in the listing, because the listing shows
  // .file as the user wrote it, without the comment mark.
  for (const NetlistLine& line : deck.allLines)
    if (line.text.str().rfind("** .file", 0) == 0)
      fileLine = &line;
  ASSERT_NE(fileLine, nullptr) << "the stored .file line is marked as a comment";
}

TEST_F(DeckRead, MisspeltControlsWarnedAndControlBytesRefused) {
  // Unknown controls get a warning, and the name in the message ends at the bracket in
  // ".Optoins(". In the C++ string "\b" is the backspace character, byte 0x08, which makes the
  // name of the first resistor's node unacceptable.
  readAndFinish("t\n.tarn 1u 10u\n.Optoins(reltol=1m)\n* .comment\n.ENDL\nR1 in\b 0 1\nR2 in 0 1\n.end\n");
  // The comment, .ENDL and .end leave no trace in the listing, so four of the seven lines after
  // the title remain.
  EXPECT_EQ(listed(), (Lines{".tarn 1u 10u | *** Warning *** Unknown control '.tarn' ignored",
                             ".Optoins(reltol=1m) | *** Warning *** Unknown control '.Optoins' ignored",
                             "R1 in\b 0 1 | *** ERROR *** Control character \\x08 in 'in\\x08': names and values may "
                             "not hold control characters",
                             "R2 in 0 1"}));
  EXPECT_EQ(texts(deck.topLines), (Lines{"R2 in 0 1"})) << "neither kind of line is entered";
  EXPECT_TRUE(deck.hasErrors());
}

} // namespace

namespace {

// Each kind finds a row of its own kind, or none; the kinds below have known rows.
TEST(DeckDispatch, EachKindFindsItsOwnRow) {
  // Starts below zero and runs past kRowKindBound, so that kinds outside the table are looked up
  // too. A lookup without a result is accepted here; a row of another kind is not.
  for (std::int32_t kind = -2; kind < kRowKindBound + 2; ++kind) {
    if (const ReadHandlerRow* row = findReadHandler(kind)) {
      EXPECT_EQ(row->kind, kind);
    }
    if (const EntryHandlerRow* row = findEntryHandler(kind)) {
      EXPECT_EQ(row->kind, kind);
    }
  }
  // "read" and "entered" say whether a row exists in the respective table. readHandler and
  // topLevelOnly count just when "read" is true.
  struct Case {
    std::int32_t kind;
    bool read;
    ReadHandler readHandler;
    bool topLevelOnly;
    bool entered;
  };
  // lkKeep shows that a row may exist with a null handler, so callers have to check both. lkTemp
  // has a read row and no entry row, since a .temp line is stored as an .options line. The last
  // two kinds lie just outside the range at either end.
  const Case cases[] = {
      {lkDeviceR, true, readDeviceLine, false, true},     {lkDeviceX, true, readSubcktCallLine, false, true},
      {lkTemp, true, readTempControl, true, false},       {lkKeep, true, nullptr, false, true},
      {lkOptspec, true, readOptspecControl, false, false}, {lkLibraryParam, false, nullptr, false, true},
      {lkComment, false, nullptr, false, false},          {lkEndf, false, nullptr, false, false},
      {-1, false, nullptr, false, false},                 {kRowKindBound, false, nullptr, false, false},
  };
  for (const Case& c : cases) {
    const ReadHandlerRow* row = findReadHandler(c.kind);
    // Stops the test at a kind whose row is unexpectedly missing or present; the checks of the
    // row's fields make sense only once this holds.
    ASSERT_EQ(row != nullptr, c.read) << c.kind;
    if (row) {
      EXPECT_EQ(row->handler, c.readHandler) << c.kind;
      EXPECT_EQ(row->topLevelOnly, c.topLevelOnly) << c.kind;
    }
    EXPECT_EQ(findEntryHandler(c.kind) != nullptr, c.entered) << c.kind;
  }
}

} // namespace
