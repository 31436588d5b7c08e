// Tokenizers and the logical lines of netlist files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/support/SpiceStream.h"
#include "platform/support/Tokenizer.h"

namespace {

// Checks how netlist text is cut into tokens and how physical lines become logical ones. The
// tokenizer tests join their tokens in brackets, so one comparison shows both the text and the
// borders of the tokens. Most stream tests write a file through the NetlistFile fixture, open it
// and call gets line by line. Line number, raw text and positions are read after a call, because
// they describe what has been delivered so far.
std::string joined(const std::vector<YString>& tokens) {
  std::string all;
  for (const YString& t : tokens)
    all += "[" + t.str() + "]";
  return all;
}

TEST(Tokenizers, SplitAtDelimitersWithAndWithoutGroups) {
  struct Case {
    const char* text;
    // Opening and closing characters in pairs, so {}'' names two kinds of group; null turns
    // grouping off.
    const char* quotes;
    const char* tokens;
  };
  const char* delimiters = " =(),\t";
  // Delimiters inside a group do not split it, and nested braces have to balance: {max(1,{y})}
  // ends at its second closing brace. A group that is never closed takes the rest of the text.
  const Case cases[] = {
      {"R1 a b 1k", nullptr, "[R1][a][b][1k]"},
      {"  E1 (a,b)=2\t ", nullptr, "[E1][a][b][2]"},
      {"E1 a b VALUE={V(C) * 2} x", "{}''\"\"", "[E1][a][b][VALUE][{V(C) * 2}][x]"},
      {"B1 a b v='a b' \"c d\"", "{}''\"\"", "[B1][a][b][v]['a b'][\"c d\"]"},
      {"x={max(1,{y})} z", "{}", "[x][{max(1,{y})}][z]"},
      {"open {a b", "{}", "[open][{a b]"},
      // Bytes above 127 are ordinary characters; a last character without its
      // closing partner opens no group.
      {"R1 a\xB5 b 2\xB5 x", nullptr, "[R1][a\xB5][b][2\xB5][x]"},
      {"it's fine", "{}'", "[it's][fine]"},
      {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(sp_SplitTokens(c.text, delimiters, c.quotes)), c.tokens) << c.text;
  }
  const char* cursor = "  first second";
  EXPECT_EQ(sp_GetToken(cursor, " "), "first");
  // The cursor stops right after the token, with the delimiter still ahead of it.
  EXPECT_STREQ(cursor, " second");
}

TEST(Tokenizers, ScanLineRecordsTheSeparatorBeforeEachToken) {
  // The first set only splits, the second splits and is recorded with the token that follows, and
  // the third holds the group pairs.
  const ScanSpec spec{" (),\t", "=:[]", "{}''\"\""};
  const auto tokens = sp_ScanLine("A1 1 2 OTA g=1 params: k=[x]", spec);
  std::string all;
  for (const ScannedToken& t : tokens)
    all += "[" + t.text.str() + (t.separator ? std::string(1, t.separator) : std::string()) + "]";
  // "k=[x]": of the separators '=' and '[' before x, the last is recorded.
  EXPECT_EQ(all, "[A1][1][2][OTA][g][1=][params][k:][x[]");
}

TEST(Tokenizers, StrTokTakesDoubleQuotedGroupsWithoutQuotes) {
  // The calls share one cursor, so their order matters. Quotes are removed even inside a token,
  // which makes "a"b into ab, and an empty result marks the end of the text.
  const char* cursor = "\"my lib.lib\" sect  \"a\"b";
  EXPECT_EQ(sp_StrTok(cursor, " \t"), "my lib.lib");
  EXPECT_EQ(sp_StrTok(cursor, " \t"), "sect");
  EXPECT_EQ(sp_StrTok(cursor, " \t"), "ab");
  EXPECT_EQ(sp_StrTok(cursor, " \t"), "");
}

class NetlistFile : public ::testing::Test {
protected:
  std::string write(const std::string& text) {
    // Process id and test name keep test programs running side by side off each other's files.
    path_ = (std::filesystem::temp_directory_path() /
             ("support-stream-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test opens it. Binary mode keeps \r\n as written.
    std::ofstream(path_, std::ios::binary) << text;
    return path_;
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

TEST_F(NetlistFile, ContinuationsJoinAndKeepTheFirstLineNumber) {
  const std::string path = write("title\nR1 a b\n+ 1k ; load\n\n   \n* note\nC1 a 0 1p\r\n+\tic=0\n.end");
  SpiceStream stream(path.c_str(), 0);
  ASSERT_TRUE(stream.isOpen());
  YString title;
  ASSERT_TRUE(stream.getline(title));
  EXPECT_EQ(title, "title");
  struct Expected {
    const char* text;
    int line;
    const char* raw;
  };
  const Expected expected[] = {
      {"R1 a b  1k ", 2, "R1 a b\n+ 1k ; load\n"},
      {"* note", 6, "* note\n"},
      {"C1 a 0 1p \tic=0", 7, "C1 a 0 1p\r\n+\tic=0\n"},
      {".end", 9, ".end\n"},
  };
  for (const Expected& e : expected) {
    YString text;
    int line = 0;
    ASSERT_TRUE(stream.gets(text, line));
    EXPECT_EQ(text, e.text);
    EXPECT_EQ(line, e.line);
    EXPECT_EQ(stream.rawText(), e.raw);
  }
  YString text;
  int line = 0;
  EXPECT_FALSE(stream.gets(text, line));
  // Blank and continuation lines count too, so four logical lines after the title end at 9.
  EXPECT_EQ(stream.lineCount(), 9);
}

TEST_F(NetlistFile, LeadingBlanksAreDroppedAndAPlusAfterThemContinues) {
  const std::string path = write("title\n  R1 a b\n \t+ 1k\n\t* note\n\t.op\n");
  SpiceStream stream(path.c_str(), 0);
  YString title;
  ASSERT_TRUE(stream.getline(title));
  const char* expected[] = {"R1 a b  1k", "* note", ".op"};
  for (const char* e : expected) {
    YString text;
    int line = 0;
    ASSERT_TRUE(stream.gets(text, line));
    EXPECT_EQ(text, e);
  }
  // The raw text keeps the leading tab that the delivered text lost.
  EXPECT_EQ(stream.rawText(), "\t.op\n");
}

TEST_F(NetlistFile, PositionsCountOnlyLinesDelivered) {
  const std::string path = write("a\nb\n+c\nd\n");
  SpiceStream stream(path.c_str(), 0);
  YString text;
  int line = 0;
  ASSERT_TRUE(stream.gets(text, line));
  // "b" has been read ahead to look for a continuation, but not delivered.
  EXPECT_EQ(stream.bytePosition(), 2);
  ASSERT_TRUE(stream.gets(text, line));
  EXPECT_EQ(text, "b c");
  // The lines "b" and "+c" take 2 and 3 bytes with their newlines, so the position moves from 2 to
  // 7; "d" is not counted yet.
  EXPECT_EQ(stream.bytePosition(), 7);
  EXPECT_EQ(stream.lineCount(), 3);
  stream.seek(2);
  ASSERT_TRUE(stream.gets(text, line));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(stream.getCharCount(), 5);
}

TEST_F(NetlistFile, EmbeddedFileLinesComeAsWritten) {
  const std::string path = write("x;1\n\n+y\n");
  SpiceStream stream(path.c_str(), 0);
  // In this mode nothing is joined, cut at a semicolon or skipped as blank.
  stream.setEmbeddedFile(true);
  const char* expected[] = {"x;1", "", "+y"};
  for (const char* e : expected) {
    YString text;
    int line = 0;
    ASSERT_TRUE(stream.gets(text, line));
    EXPECT_EQ(text, e);
  }
}

TEST(NetlistFileMissing, OnlyRegularFilesOpen) {
  // A missing file, a folder, a device and an empty path; gets on a stream that did not open just
  // returns false.
  for (const char* path : {"/nonexistent/netlist.cir", "/tmp", "/dev/zero", ""}) {
    SpiceStream stream(path, 0);
    EXPECT_FALSE(stream.isOpen()) << path;
    YString text;
    int line = 0;
    EXPECT_FALSE(stream.gets(text, line));
  }
}

TEST_F(NetlistFile, TextInMemoryReadsAsTheSameFile) {
  const std::string text = "R1 a b\n+ 1k ; load\n\n* note\r\nC1 a 0 1p\n+\tic=0";
  const std::string path = write(text);
  SpiceStream file(path.c_str(), 0);
  const std::unique_ptr<SpiceStream> memory = NewSpiceStream(text, 0);
  ASSERT_TRUE(memory->isOpen());
  YString fromFile, fromMemory;
  int fileLine = 0, memoryLine = 0;
  int count = 0;
  while (file.gets(fromFile, fileLine)) {
    ASSERT_TRUE(memory->gets(fromMemory, memoryLine));
    EXPECT_EQ(fromMemory, fromFile);
    EXPECT_EQ(memoryLine, fileLine);
    ++count;
  }
  // Two joined lines and the note make three; the blank line is not delivered.
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(memory->gets(fromMemory, memoryLine));
  EXPECT_FALSE(NewSpiceStream("", 0)->gets(fromMemory, memoryLine)) << "an empty text has no lines";
}

} // namespace
