// Netlist lines: kinds from keywords and letters, messages, listings, the
// short display text and the entry order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <list>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "devicetypes/DeviceLetterTable.h"
#include "reader/deck/DeckScope.h"
#include "reader/line/DotKeywordTable.h"
#include "reader/line/NetlistLine.h"
#include "reader/tests/support/MemoryFile.h"

namespace {

// Checks netlist lines from classification to ordering. The text of a line decides its kind, by
// keyword after a dot and by first letter otherwise; messages, source position and dialect are
// then attached to the line and show up in listings and reports. Each line also carries a serial
// from its creation, which together with the entry phase fixes the order in which a scope sorts
// it. The last tests follow the links from lines to models and subcircuit definitions.
TEST(LineClassification, KindsOfTexts) {
  struct Case {
    const char* text;
    LineKind kind;
  };
  // A keyword must match as a whole and may end at a blank, tab, parenthesis, equals sign or the
  // end of the text: .options=1 is an option line, .optionsx is not. Unknown keywords become
  // comments, and a leading blank or digit gives lkNonLetter.
  const Case cases[] = {
      {".OPTIONS reltol=1m", lkOptions},
      {".Options(reltol=1m)", lkOptions},
      {".options=1", lkOptions},
      {".optionsx", lkComment},
      {".option", lkOptions},
      {".opt\treltol=1", lkOptions},
      {".para x=1", lkComment},
      {".end", lkComment},
      {".ends", lkEnds},
      {".endf", lkEndf},
      {".TRAN 1n 1u", lkAnalysis},
      {".pz v(1)", lkAnalysis},
      {".post_process s", lkPostProcess},
      {".optimizer x", lkOptimiser},
      {".sensmeas m", lkMerit},
      {"*R1 a b 1", lkComment},
      {"!x a b", lkDeviceU},
      {"1R a b", lkNonLetter},
      {" R1 a b 1", lkNonLetter},
      {"", lkDeviceA},
      {"r1 a b 1k", lkDeviceR},
      {"X1 a b sub", lkDeviceX},
      {"q1 c b e m", lkDeviceQ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(classifyLine(c.text), c.kind);
  }
}

TEST(LineClassification, EveryKeywordOfTheTableMapsToItsRow) {
  for (const DotKeyword& row : DotKeywordTable) {
    SCOPED_TRACE(row.keyword);
    // Once as stored with a blank behind it, once in capitals with a parenthesis, so each row is
    // tried with both endings.
    EXPECT_EQ(classifyLine(YString(std::string(row.keyword) + " x")), row.kind);
    std::string upper = row.keyword;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(classifyLine(YString(upper + "(x)")), row.kind);
  }
}

TEST(LineClassification, EveryLetterMapsToItsRowInBothCases) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Rows are indexed by distance from A, so the table needs one row for each of the 26 letters
    // in alphabetical order.
    const DeviceLetterRow& row = DeviceLetterTable[static_cast<std::size_t>(letter - 'A')];
    EXPECT_EQ(lineKindFromLetter(letter), row.kind) << letter;
    EXPECT_EQ(lineKindFromLetter(static_cast<char>(letter - 'A' + 'a')), row.kind) << letter;
    // The pointer is compared, not the content: the letter of a row is derived from its address,
    // and the kind must lead back to this very row.
    EXPECT_EQ(findDeviceLetterRow(row.kind), &row) << letter;
    EXPECT_EQ(deviceLetterOf(&row), letter);
  }
  EXPECT_EQ(findDeviceLetterRow(lkModel), nullptr);
  EXPECT_EQ(getDefaultDeviceLetter(), "a");
}

TEST(LineClassification, SeparatorCutsTheDevicePrefix) {
  struct Case {
    const char* text;
    const char* after;
  };
  // In R_R1 the letter and separator in front are cut and R1 remains. R_ keeps its name because
  // nothing would be left, and an underscore in a later word or in a dot line is no prefix.
  const Case cases[] = {
      {"R_R1 a b 1k", "R1 a b 1k"},
      {"R1 a b", "R1 a b"},
      {"R_ a b", "R_ a b"},
      {"R1 a_b c", "R1 a_b c"},
      {".param a_b=1", ".param a_b=1"},
  };
  for (const Case& c : cases) {
    YString text = c.text;
    // The kind is taken from the uncut text, because classifyLineWithSeparator may shorten text in
    // place; cutting must not change the kind.
    const LineKind before = classifyLine(c.text);
    EXPECT_EQ(classifyLineWithSeparator(text, "_"), before) << c.text;
    EXPECT_EQ(text, c.after);
  }
}

TEST(NetlistLineMessages, WarningsThenErrorsKeepTheirOrderAndState) {
  NetlistLine line("R1 a b");
  line.addWarning("first %s", "w");
  line.addWarning("second");
  EXPECT_TRUE(line.warningsOnly);
  EXPECT_EQ(line.messages, "*** Warning *** first w\n*** Warning *** second");
  line.addError("Missing %s", "value");
  EXPECT_FALSE(line.warningsOnly);
  // An error is final for the state of the line: a later warning is appended to the messages but
  // does not set warningsOnly again.
  line.addWarning("after");
  EXPECT_FALSE(line.warningsOnly);
  EXPECT_TRUE(line.hasErrors());
  EXPECT_EQ(line.messages,
            "*** Warning *** first w\n*** Warning *** second\n*** ERROR *** Missing value\n*** Warning *** after");
}

// A line's origin is shared between copies and its messages are its own:
// every way of copying or moving keeps both whole in the result and, for a
// copy, in the original, and a message added to one line stays on it.
TEST(NetlistLineCopies, KeepOriginAndMessagesWhole) {
  const auto original = [] {
    NetlistLine line("R1 a b 1k");
    line.fileName = "amp.cir";
    line.fullPath = "/work/amp.cir";
    line.addError("first");
    return line;
  };
  struct Case {
    const char* how;
    bool keepsSource;
    // Each way returns the result by value and works on the caller's source, so source can be
    // examined afterwards.
    NetlistLine (*make)(NetlistLine& source);
  };
  // The targets that are assigned to have a file name or path and a warning of their own, to show
  // that these are replaced and not merged with those of the source.
  const Case cases[] = {
      {"copy", true, [](NetlistLine& source) { return NetlistLine(source); }},
      {"copy over a line with its own",
       true,
       [](NetlistLine& source) {
         NetlistLine target("C1 a 0 1p");
         target.fileName = "other.cir";
         target.addWarning("other");
         target = source;
         return target;
       }},
      {"move", false, [](NetlistLine& source) { return NetlistLine(std::move(source)); }},
      {"move over a line with its own",
       false,
       [](NetlistLine& source) {
         NetlistLine target("C1 a 0 1p");
         target.fullPath = "/other.cir";
         target.addWarning("other");
         target = std::move(source);
         return target;
       }},
      {"copy onto itself",
       true,
       [](NetlistLine& source) {
         // The reference makes the self-assignment indirect; an assignment that cleared the target
         // first would lose the file name and messages here.
         NetlistLine& same = source;
         source = same;
         return NetlistLine(source);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    NetlistLine source = original();
    NetlistLine result = c.make(source);
    // A moved-from source is left out, as nothing is promised about its content.
    for (NetlistLine* line : {&result, c.keepsSource ? &source : nullptr}) {
      if (!line)
        continue;
      EXPECT_EQ(line->fileName, "amp.cir");
      EXPECT_EQ(line->fullPath, "/work/amp.cir");
      EXPECT_EQ(line->messages, "*** ERROR *** first");
    }
    // If result and source shared their messages, the warning would also turn up in source.
    result.addWarning("second");
    EXPECT_EQ(result.messages, "*** ERROR *** first\n*** Warning *** second");
    if (c.keepsSource) {
      EXPECT_EQ(source.messages, "*** ERROR *** first");
    }
  }
}

TEST(NetlistLineMessages, ErrorReportNamesFileAndLine) {
  NetlistLine line;
  line.setText("R1 a", "R1 a\n", "");
  line.fileName = "/work/amp.cir";
  line.lineNumber = 12;
  EXPECT_EQ(line.getSourcePosition(), "amp.cir,12");
  MemoryFile out;
  // A line without messages writes nothing and returns false, so the text compared below comes
  // from the second call alone.
  EXPECT_FALSE(line.writeErrorReport(out.file()));
  line.addError("Missing nodes. This device has %d terminals", 2);
  EXPECT_TRUE(line.writeErrorReport(out.file()));
  EXPECT_EQ(out.text(), "amp.cir (12): R1 a\n*** ERROR *** Missing nodes. This device has 2 terminals\n\n");
}

TEST(NetlistLineListing, FormsByteForByte) {
  NetlistLine line;
  line.setText("R1 a b 1k", "R1 a b 1k\n", "");
  line.fileName = "n.cir";
  line.lineNumber = 3;
  {
    MemoryFile out;
    // The second argument adds the source position, the third the messages.
    line.list(out.file(), true, false);
    EXPECT_EQ(out.text(), "R1 a b 1k ;n.cir(3)\n");
  }
  line.listAsComment = true;
  line.addWarning("w");
  {
    MemoryFile out;
    // Listed as a comment, the text gets a star in front; the messages follow on their own line
    // and a blank line closes them.
    line.list(out.file(), false, true);
    EXPECT_EQ(out.text(), "* R1 a b 1k\n*** Warning *** w\n\n");
  }
  // With the third argument set, an empty line writes nothing and a newline already at the end of
  // the text is not doubled. Without it a newline is added regardless, which gives the blank line
  // at the end.
  NetlistLine empty;
  MemoryFile out;
  empty.list(out.file(), false, true);
  NetlistLine ended("x\n");
  ended.list(out.file(), false, true);
  ended.list(out.file(), false, false);
  EXPECT_EQ(out.text(), "x\nx\n\n");
}

TEST(NetlistLineShortText, CutsLongFirstLinesAtWholeWords) {
  NetlistLine shortLine;
  // Only the first source line is shown, and the dots stand for the continuation that follows it.
  shortLine.setText("R1 a b 1k", "R1 a b\n+ 1k\n", "");
  EXPECT_EQ(shortLine.shortText(), "R1 a b ...");
  NetlistLine single;
  single.setText("R1 a b 1k", "R1 a b 1k\n", "");
  EXPECT_EQ(single.shortText(), "R1 a b 1k");

  std::string hundred;
  for (int i = 0; i < 20; ++i)
    hundred += "abcd ";
  NetlistLine longLine;
  longLine.setText(YString(hundred), YString(hundred + "\n"), "");
  // 18 words of 4 characters (72) stay below 75; a 19th would not.
  const std::string result = longLine.shortText().str();
  std::string expected;
  for (int i = 0; i < 18; ++i)
    expected += i ? " abcd" : "abcd";
  EXPECT_EQ(result, expected + " ...");

  // The braced group counts as one word. Split at blanks, {a would bring the 70 characters to 72
  // and still fit, and the result would break off inside the group.
  NetlistLine grouped;
  const std::string text = std::string(70, 'x') + " {a b c d} tail";
  grouped.setText(YString(text), YString(text), "");
  EXPECT_EQ(grouped.shortText(), std::string(70, 'x') + " ...");
}

TEST(NetlistLineDialect, FirstFixedDialectStays) {
  NetlistLine line("E1 a b c d 1");
  // The first fixDialect wins over both the later setDialect and the later fixDialect.
  line.fixDialect(1);
  line.setDialect(0);
  line.fixDialect(2);
  EXPECT_EQ(line.getDialect(), 1);
  // Only the .param line changes its kind; the .options line goes through the same call unchanged.
  NetlistLine param(".param x=1");
  param.markLibraryParam();
  EXPECT_EQ(param.kind, lkLibraryParam);
  NetlistLine options(".options x=1");
  options.markLibraryParam();
  EXPECT_EQ(options.kind, lkOptions);
}

TEST(NetlistLineOrder, HigherPhasesFirstThenCreationOrder) {
  std::vector<NetlistLine> lines;
  for (int phase : {0, 3, 1, 3}) {
    lines.emplace_back(".x");
    lines.back().entryPhase = phase;
  }
  // Pointers are taken after the vector has stopped growing, since a reallocation would leave them
  // dangling.
  std::vector<const NetlistLine*> sorted;
  for (const NetlistLine& line : lines)
    sorted.push_back(&line);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const NetlistLine* a, const NetlistLine* b) { return compareEntryOrder(*a, *b) < 0; });
  EXPECT_EQ(sorted[0], &lines[1]);
  EXPECT_EQ(sorted[1], &lines[3]);
  EXPECT_EQ(sorted[2], &lines[2]);
  EXPECT_EQ(sorted[3], &lines[0]);
  // A copy keeps the serial of its original, so the two compare as equal in entry order.
  NetlistLine copy = lines[0];
  EXPECT_EQ(copy.serial, lines[0].serial);
  EXPECT_EQ(compareEntryOrder(copy, lines[0]), 0);
}

// A scope's lines go into entry order: phases mixed, and runs of one phase
// both apart and together.
TEST(NetlistLineOrder, ScopeSortsItsLinesIntoEntryOrder) {
  const std::vector<std::vector<int>> cases = {
      {}, {2}, {0, 0, 0, 0}, {0, 3, 1, 3}, {1, 0, 2, 0, 1, 2, 2, 0, 3, 1}, {3, 2, 1, 0}, {0, 1, 2, 3, 3, 2, 1, 0},
  };
  for (const std::vector<int>& phases : cases) {
    // Lines are created in index order, so within one phase a lower index has to come first after
    // sorting.
    std::vector<NetlistLine> lines(phases.size());
    LineList list;
    for (std::size_t i = 0; i < phases.size(); ++i) {
      lines[i].entryPhase = phases[i];
      list.push_back(&lines[i]);
    }
    DeckScope scope(&list);
    scope.sortLines();
    ASSERT_EQ(list.size(), lines.size());
    // Sorting a copy of the pointers by address brings duplicates together. With the unchanged
    // size this shows that sorting neither lost nor repeated a line.
    std::vector<NetlistLine*> seen(list);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "each line once";
    // Strictly less, not less or equal: distinct lines have distinct serials, so the order leaves
    // no ties.
    for (std::size_t i = 1; i < list.size(); ++i)
      EXPECT_LT(compareEntryOrder(*list[i - 1], *list[i]), 0) << "at " << i << " of " << list.size() << " lines";
  }
}

// Run threads read netlists at once: every line still gets a serial of its own.
TEST(NetlistLineOrder, SerialsStayDistinctAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kLines = 20000;
  // Sized before the threads start. Each thread appends only to its own inner vector, so the test
  // needs no lock and only the serial counter is contended.
  std::vector<std::vector<std::int32_t>> serials(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&serials, t] {
      for (int i = 0; i < kLines; ++i)
        serials[static_cast<std::size_t>(t)].push_back(NetlistLine().serial);
    });
  // Joining first makes the vectors complete and safe to read; sorting the 80000 serials then puts
  // any repeated one next to its twin.
  for (std::thread& thread : threads)
    thread.join();
  std::vector<std::int32_t> all;
  for (const auto& some : serials)
    all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(NetlistLineModels, LookupByNameAndKind) {
  NetlistLine line("D1 a b dmod");
  // A reference without variants can be found by name in either case, but counts as a definition
  // only once it has a variant.
  line.modelRefs.push_back(ModelDefRef::create("DMOD", "", lkDeviceD, false, ""));
  ModelDefRef found;
  EXPECT_TRUE(line.findModel("dmod", &found));
  EXPECT_EQ(found.getName(), "DMOD");
  EXPECT_FALSE(line.hasModelDefinition("dmod"));
  found.get()->variants.emplace_back("D is=1f", "");
  EXPECT_TRUE(line.hasModelDefinition("dmod"));
  // Sharing the same reference is not enough: the model was created for D lines, so a Q line does
  // not find it. The output pointer may be null.
  NetlistLine other("Q1 c b e dmod");
  other.modelRefs = line.modelRefs;
  EXPECT_FALSE(other.findModel("dmod", nullptr));
}

TEST(SubcktDefinitions, DeviceLinesCountThroughCallsAndStopAtRecursion) {
  SubcktDefRef inner = SubcktDefRef::create("inner", "");
  SubcktDefRef outer = SubcktDefRef::create("outer", "");
  inner.setDefined();
  outer.setDefined();
  NetlistLine r1("R1 a b 1"), r2("R2 a b 1"), call("X1 a b inner"), self("X2 a b outer");
  call.subckt = inner;
  self.subckt = outer;
  inner.getLines()->assign({&r1, &r2});
  // The count is 1 for r1 plus 2 for the lines of inner; the call lines add nothing themselves,
  // and self leads back into outer and is stopped there, which gives 3.
  outer.getLines()->assign({&r1, &call, &self});
  EXPECT_EQ(outer.countDeviceLines(), 3);
  EXPECT_EQ(inner.countDeviceLines(), 2);
  // Equality goes by name without regard to case; the different second argument of create does not
  // matter.
  SubcktDefRef sameName = SubcktDefRef::create("OUTER", "x.cir");
  EXPECT_TRUE(sameName == outer);
  sameName.setPrefix("<lib>");
  EXPECT_EQ(sameName.getQualifiedName(), "<lib>OUTER");
}

// Forty levels of two calls each describe 2^40 lines: the count stops at the
// largest int instead of overflowing.
TEST(SubcktDefinitions, DeviceLineCountsSaturate) {
  std::vector<SubcktDefRef> levels;
  // A list, because the definitions keep pointers to its elements and a list never moves them
  // while it grows.
  std::list<NetlistLine> lines;
  levels.push_back(SubcktDefRef::create("leaf", ""));
  levels.back().setDefined();
  lines.emplace_back("R1 a b 1");
  levels.back().getLines()->push_back(&lines.back());
  for (int level = 1; level <= 40; ++level) {
    SubcktDefRef definition = SubcktDefRef::create(YString("s" + std::to_string(level)), "");
    definition.setDefined();
    for (int call = 0; call < 2; ++call) {
      lines.emplace_back("X1 a b s");
      // The link to the level below is set directly, so the name in the line's text plays no part
      // in the count.
      lines.back().subckt = levels.back();
      definition.getLines()->push_back(&lines.back());
    }
    levels.push_back(definition);
  }
  // The leaf has one line and each level doubles it, so level 10 has 2^10. From level 31 on, 2^31
  // no longer fits a 32-bit int and the largest int stands in.
  EXPECT_EQ(levels[10].countDeviceLines(), 1024);
  EXPECT_EQ(levels.back().countDeviceLines(), INT_MAX);
  EXPECT_EQ(addLineCounts(INT_MAX, 1), INT_MAX);
  EXPECT_EQ(addLineCounts(2, 3), 5);
}

} // namespace
