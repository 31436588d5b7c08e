// Definition and section streams of library files: renaming to the name
// asked for, byte ranges, line numbers, sameness, and the expression service.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>

#include "reader/source/LibraryStreams.h"
#include "reader/tests/support/NetlistFiles.h"

namespace {

// The streams return one line per call together with its number, and this helper drains a stream
// so that a test can compare all its lines at once. The tests open streams over small files
// written for them, by byte range and starting line number. What a stream returns depends on where
// its range begins and on the name asked for, so the offsets must fit the file text exactly.
std::list<std::string> readAll(SpiceStream& stream, std::list<int>* numbers = nullptr) {
  std::list<std::string> lines;
  YString text;
  int line = 0;
  while (stream.gets(text, line)) {
    lines.push_back(text.str());
    if (numbers)
      numbers->push_back(line);
  }
  return lines;
}

TEST(SymLibStream, FirstDefinitionTakesTheRequestedName) {
  NetlistFiles files;
  const std::string text = "* lib\n.model Q2N2222 NPN(bf=100)\n.model Q2 NPN\n";
  const std::string path = files.write("m.lib", text);
  // Only the first definition takes the new name; the later model Q2 keeps its own.
  SymLibStream renamed(YString(path), 0, static_cast<std::int64_t>(text.size()), 0, "NPN1", 0);
  EXPECT_EQ(readAll(renamed), (std::list<std::string>{"* lib", ".model NPN1 NPN(bf=100)", ".model Q2 NPN"}));
  // The first line, with its line end, is 6 bytes long, so the range starts at the first .model.
  // The requested name differs only in case, and the spelling of the file is kept.
  SymLibStream sameName(YString(path), 6, static_cast<std::int64_t>(text.size()), 0, "q2n2222", 0);
  YString line;
  int number = 0;
  ASSERT_TRUE(sameName.gets(line, number));
  EXPECT_EQ(line, ".model Q2N2222 NPN(bf=100)");
  EXPECT_EQ(sameName.rawText(), ".model Q2N2222 NPN(bf=100)\n");
  SymLibStream raw(YString(path), 6, static_cast<std::int64_t>(text.size()), 0, "X", 0);
  ASSERT_TRUE(raw.gets(line, number));
  EXPECT_EQ(raw.rawText(), ".model X NPN(bf=100)\n") << "the raw text is renamed too";
  SymLibStream untouched(YString(path), 0, static_cast<std::int64_t>(text.size()), 0, "", 0);
  EXPECT_EQ(readAll(untouched), (std::list<std::string>{"* lib", ".model Q2N2222 NPN(bf=100)", ".model Q2 NPN"}));
}

TEST(SymLibStream, RangeEndsAfterTheLineItStartsInAndNumbersCountOn) {
  NetlistFiles files;
  const std::string path = files.write("r.lib", "a1\nb2 long line\nc3\n");
  std::list<int> numbers;
  // Offset 3 is the start of the second line. The end, 6, falls inside that line, which is still
  // returned whole, while c3 is left out. Counting goes on from the given 10, so the line is
  // number 11.
  SymLibStream stream(YString(path), 3, 6, 10, "", 0);
  EXPECT_EQ(readAll(stream, &numbers), (std::list<std::string>{"b2 long line"}));
  EXPECT_EQ(numbers, (std::list<int>{11}));
}

TEST(SectionStream, SamenessByClassFileAndSection) {
  NetlistFiles files;
  const std::string path = files.write("s.lib", ".lib a\nR1 1 2 3\n.endl\n");
  SymbolLoc location;
  location.path = YString(path);
  // The range covers just the line between the section marks: the .lib line takes bytes 0 to 6,
  // and the resistor line ends before byte 16.
  location.startOffset = 7;
  location.endOffset = 16;
  location.lineNumber = 1;
  SectionStream lower(location, 0, "fast");
  SectionStream upper(location, 0, "FAST");
  SectionStream other(location, 0, "slow");
  jifstream whole(YString(path), 0);
  SymLibStream definition(location, "", 0);
  // Section names are compared without case. A section and its whole file are different streams
  // whichever of them is asked, and two paths to one file count as the same.
  EXPECT_TRUE(lower.isSameStream(upper));
  EXPECT_FALSE(lower.isSameStream(other));
  EXPECT_FALSE(lower.isSameStream(whole));
  EXPECT_FALSE(whole.isSameStream(lower));
  EXPECT_FALSE(whole.isSameStream(definition));
  EXPECT_TRUE(whole.isSameStream(jifstream(YString(files.folder() + "/./s.lib"), 0)));
  std::list<int> numbers;
  EXPECT_EQ(readAll(lower, &numbers), (std::list<std::string>{"R1 1 2 3"}));
  EXPECT_EQ(numbers, (std::list<int>{2}));
}

TEST(JifStream, EvaluatesExpressionsAndKnowsTheirNames) {
  NetlistFiles files;
  jifstream stream(YString(files.write("e.cir", "x\n")), 0);
  YString result = "untouched";
  EXPECT_TRUE(stream.evaluateExpression("2*3", result));
  EXPECT_EQ(result, "6");
  result = "untouched";
  // A failed evaluation must leave the result as it was, so the caller's text is not lost.
  EXPECT_FALSE(stream.evaluateExpression("2*(", result));
  EXPECT_EQ(result, "untouched");
  stream.noteExpressions("R1 a b {rload*2} c={gain}");
  std::list<YString> names;
  stream.collectVariables(names);
  // The names are searched for one by one, so the test does not depend on their order or on
  // further names in the list.
  EXPECT_NE(std::find(names.begin(), names.end(), YString("rload")), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), YString("gain")), names.end());
}

} // namespace
