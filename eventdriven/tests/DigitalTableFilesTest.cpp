// The state file and the vector file read from text: tokens, value codes,
// state numbers with scale suffixes, comments and blank lines, the reasons
// of a failed read with the physical line, and lines of any length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "eventdriven/models/DigitalFileText.h"
#include "eventdriven/models/StateFileReader.h"
#include "eventdriven/models/VectorFileReader.h"

namespace table_files {

// Reads `text` as a state file; the reason of a failure in `error`.
bool readState(const std::string& text, int inWidth, int outWidth, StateFileTable* table, std::string* error) {
  // fmemopen lets the reader work on the string as a FILE, with no file on disk. Mode "r" does not
  // write, so casting away const leaves the text unchanged. It may refuse a size of zero, and none
  // of the cases passes an empty text.
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  const bool ok = readStateFile(file, inWidth, outWidth, table, error);
  std::fclose(file);
  return ok;
}

bool readVector(const std::string& text, int outWidth, VectorFileTable* table, std::string* detail) {
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  // The stream is closed after the read whether it succeeded or not, so the reader must leave it
  // open.
  const bool ok = readVectorFile(file, outWidth, table, detail);
  std::fclose(file);
  return ok;
}

TEST(DigitalFileText, TokensSplitAtWhitespaceParenthesesCommasAndEquals) {
  // Both spellings below give these five tokens: brackets, commas and equals signs vanish like
  // blanks, while "->" remains as a token of its own.
  const std::vector<std::string> expected = {"0", "0s", "1", "->", "1"};
  EXPECT_EQ(digitalFileTokens("0 (0s) 1 -> 1"), expected);
  EXPECT_EQ(digitalFileTokens("0=(0s),1\t->  1 "), expected);
  // Runs of separators produce no empty tokens.
  EXPECT_TRUE(digitalFileTokens(" ( ) , = ").empty());
}

TEST(DigitalFileText, CommentAndBlankLines) {
  EXPECT_TRUE(isSkippedLine("* a comment 0 0s 1 -> 1"));
  EXPECT_TRUE(isSkippedLine(""));
  EXPECT_TRUE(isSkippedLine("  * ** \t"));
  // A star starts a comment only as the first character that is not blank; after a field it is
  // ordinary text.
  EXPECT_FALSE(isSkippedLine(" 0 0s 1 -> 1 * not a comment"));
}

TEST(DigitalFileText, ValueCodesIgnoreCase) {
  // The position in this list is the code: three times the strength (s 0, r 1, z 2, u 3) plus the
  // state (0, 1, U as 2). So 1z is 3 * 2 + 1 = 7.
  const char* names[] = {"0s", "1s", "Us", "0r", "1r", "Ur", "0z", "1z", "Uz", "0u", "1u", "Uu"};
  for (int code = 0; code < 12; ++code) {
    EXPECT_EQ(digitalValueCode(names[code]), code) << names[code];
    std::string upper = names[code];
    // The strength goes to upper case and the state to lower, so Us is tried as uS and must still
    // give 2. Digits are not altered.
    upper[1] = static_cast<char>(std::toupper(upper[1]));
    upper[0] = static_cast<char>(std::tolower(upper[0]));
    EXPECT_EQ(digitalValueCode(upper), code) << upper;
  }
  // A bare 0 or 1 is refused here, whereas vectorValueCode takes it as strong.
  for (const char* bad : {"0", "1", "X", "2s", "0s0", "0x"})
    EXPECT_EQ(digitalValueCode(bad), -1) << bad;
}

TEST(DigitalFileText, NumbersWithScaleSuffixes) {
  // The 0.1 case expects the float nearest to 0.1, about 1.5e-9 above the double, so a conversion
  // done wholly in double precision would fail it. An unknown suffix is ignored, as in 1.5x, and
  // mil and meg must be told apart from m.
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"3", 3},          {"1k", 1000},     {"1K", 1000},      {"2.5u", 2.5e-6}, {"1meg", 1e6},
               {"1mil", 2.54e-5}, {"7m", 7e-3},     {"1e3", 1000},     {"4p", 4e-12},    {"2T", 2e12},
               {"1.5x", 1.5},     {"-2n", -2e-9},   {"0.1", 0.1f}};
  for (const Case& c : cases) {
    // Starting at -1 shows up a conversion that leaves the result unwritten.
    double value = -1;
    EXPECT_EQ(cnvSpiceValue(c.text, &value), 0) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
  double value = -1;
  EXPECT_EQ(cnvSpiceValue("state", &value), 1);
  // A failed conversion sets the result to zero instead of leaving the -1.
  EXPECT_EQ(value, 0.0);
}

TEST(StateFile, ReadsRowsWithCommentsBlankLinesAndContinuations) {
  const std::string text =
      "* a two-bit counter that counts while its input is 1\n"
      "\n"
      "0 0s 0s 1 -> 1\n"
      "      0    -> 0\n"
      "1 (1S 0s) 1 -> 2\n"
      "   x -> 1\n"
      "2 0z 1r X -> 3\n"
      "3k 1u Uu 0 -> 0\n"
      "  ** \n"
      "\n";
  StateFileTable table;
  std::string error;
  ASSERT_TRUE(readState(text, 1, 2, &table, &error)) << error;
  // There is one entry per row, continuation lines included: they take the number of the state
  // above, hence 0, 0 and 1, 1. The scale suffix applies to state numbers as well, so 3k is 3000.
  EXPECT_EQ(table.rowState, (std::vector<int>{0, 0, 1, 1, 2, 3000}));
  EXPECT_EQ(table.rowNext, (std::vector<int>{1, 0, 2, 1, 3, 0}));
  EXPECT_EQ(table.inputCodes, (std::vector<std::uint8_t>{1, 0, 1, 2, 2, 0}));
  // Two codes per row, laid end to end. A continuation row repeats the outputs of its state's full
  // line, so 1S 0s appears twice as 1, 0; the row 0z 1r then gives 6, 4 and 1u Uu gives 10, 11.
  EXPECT_EQ(table.outputCodes, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 6, 4, 10, 11}));
}

TEST(StateFile, OneOutputOneInputLine) {
  StateFileTable table;
  std::string error;
  ASSERT_TRUE(readState("0 (0s) 1 -> 1\n", 1, 1, &table, &error)) << error;
  EXPECT_EQ(table.rowState, std::vector<int>{0});
  EXPECT_EQ(table.outputCodes, std::vector<std::uint8_t>{0});
  EXPECT_EQ(table.inputCodes, std::vector<std::uint8_t>{1});
  EXPECT_EQ(table.rowNext, std::vector<int>{1});
}

TEST(StateFile, ReadFailuresNameTheLine) {
  // With one input and one output a full line has five fields (state, output, input, arrow, next
  // state) and a continuation has three. "0 0s 1 ->" has four and fits neither. Comment lines
  // count towards the line number, and a file with comments alone is an error too.
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"* comment\n   1 -> 1\n0 0s 1 -> 1\n", "line 2: a continuation line comes before any state's full line"},
      {"0 0s 1 -> 1\n0 0s 1 ->\n", "line 2: 4 fields, expected 5 (a full line) or 3 (a continuation line)"},
      {"0 0q 1 -> 1\n", "line 1: unknown output value '0q'"},
      {"0 0s u -> 1\n", "line 1: unknown input value 'u'"},
      {"0 0s 1 -> 1\n  2 -> 0\n", "line 2: unknown input value '2'"},
      {"* only a comment\n\n", "the file holds no state"},
  };
  for (const Case& c : cases) {
    StateFileTable table;
    std::string error;
    EXPECT_FALSE(readState(c.text, 1, 1, &table, &error)) << c.text;
    EXPECT_EQ(error, c.reason) << c.text;
  }
}

TEST(StateFile, LinesLongerThan199CharactersAreReadWhole) {
  // A comment whose end, were it split off, would be a line of its own, and
  // a full line whose fields run past character 199.
  const std::string comment = "*" + std::string(210, '-') + " 0 0s 1 -> 9\n";
  // The input value sits behind 4 + 200 = 204 characters, so a reader that cut the line at 199
  // would lose it.
  const std::string row = "0 0s" + std::string(200, ' ') + "1 -> 1\n";
  StateFileTable table;
  std::string error;
  ASSERT_TRUE(readState(comment + row, 1, 1, &table, &error)) << error;
  // A 9 here would mean that the tail of the comment had been taken for a row.
  EXPECT_EQ(table.rowNext, std::vector<int>{1});
}

TEST(VectorFile, ReadsTimesAndValues) {
  const std::string text =
      "* time  a  b\n"
      "0      0  1\n"
      "\n"
      "1.5n   X  u\n"
      "2u     (Xz, 1r)\n"
      "3u=0R  uU\n";
  VectorFileTable table;
  std::string detail;
  ASSERT_TRUE(readVector(text, 2, &table, &detail)) << detail;
  const double times[] = {0, 1.5e-9, 2e-6, 3e-6};
  ASSERT_EQ(table.times.size(), 4u);
  for (int k = 0; k < 4; ++k)
    EXPECT_DOUBLE_EQ(table.times[static_cast<std::size_t>(k)], times[k]) << k;
  // Two codes per time, in file order: X and u both give 2, then Xz is 8 and 1r is 4, and the last
  // line gives 3 and 11 whatever the case of its letters.
  EXPECT_EQ(table.codes, (std::vector<std::uint8_t>{0, 1, 2, 2, 8, 4, 3, 11}));
}

TEST(VectorFile, TheFourMessagesWithPhysicalLineNumbers) {
  struct Case {
    const char* text;
    const char* detail;
  } cases[] = {
      {"* t a\n0 1\n\n1n 0 1\n", "Wrong number of output values in line number 4"},
      {"0 1\nlater 0\n", "Badly formed value 'later' line number 2"},
      {"0 1\n*\n1n 0\n1n 1\n", "Non monotonic time value at line number 4"},
      {"0 1\n2n 0\n1n 1\n", "Non monotonic time value at line number 3"},
      {"0 1\n1n 1q\n", "Unrecognised code '1q' at line number 2"},
  };
  for (const Case& c : cases) {
    VectorFileTable table;
    std::string detail;
    EXPECT_FALSE(readVector(c.text, 1, &table, &detail)) << c.text;
    EXPECT_EQ(detail, c.detail) << c.text;
  }
}

TEST(VectorFile, CodeNamesAndAliases) {
  // X stands for U, alone or before r, z or u, in either case, and a bare state is strong. Xs is
  // refused all the same, although Us is accepted.
  struct Case {
    const char* token;
    int code;
  } cases[] = {{"0", 0}, {"1", 1}, {"U", 2}, {"x", 2}, {"u", 2}, {"Us", 2}, {"0r", 3}, {"xr", 5},
               {"1z", 7}, {"XZ", 8}, {"0u", 9}, {"xu", 11}, {"2", -1}, {"Xs", -1}, {"zz", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(vectorValueCode(c.token), c.code) << c.token;
}

} // namespace table_files
