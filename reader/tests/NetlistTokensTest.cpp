// The fixed-table token readers of device lines against the general token
// reader with the same delimiters and groups: every token and every cursor
// position must agree.
#include "reader/line/NetlistTokens.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/Tokenizer.h"

namespace netlist_tokens_test {

// Compares two kinds of token reader by running both over the same texts. For each text the tokens
// and the cursor offsets after them are collected, up to and including the empty token that marks
// the end, and the two records must be equal.
struct Read {
  std::vector<std::string> tokens;
  std::vector<long> ends;
};

template <class Next>
Read readAll(const char* text, Next next) {
  Read read;
  const char* cursor = text;
  // The limit ends the loop for a reader that returns tokens without moving its cursor.
  for (int guard = 0; guard < 64; ++guard) {
    const std::string token(next(cursor));
    // Stored before the test for the end, so the final cursor position is compared too.
    read.tokens.push_back(token);
    read.ends.push_back(cursor - text);
    if (token.empty())
      break;
  }
  return read;
}

// Includes unclosed groups and quotes, nested braces, groups that touch a word, delimiters alone
// and bytes outside ASCII, where two readers most easily part.
const char* const kTexts[] = {
    "R1 n1 n2 1k",
    "  \tR1\t(n1,n2)=  1k  ",
    "C5 a b {x*(y+1)} ic=0",
    "X1 in out <a b c> 'p q' \"r s\" tail",
    "B1 1 0 V={v(1) * {nested} }",
    "Q1 c b e <unclosed group",
    "M1 d g s b 'unclosed quote",
    "E1 a b {one{two}three} x",
    "x<a>b<c d>e",
    "",
    "   ",
    "====,,,(())",
    "\xC2\xB5 \xCE\xBC ,\x7F\x01",
};

TEST(NetlistTokens, PlainTokensAgreeWithTheGeneralReader) {
  for (const char* text : kTexts) {
    const Read fast = readAll(text, [](const char*& c) { return nextNetlistToken(c); });
    const Read general = readAll(text, [](const char*& c) { return sp_GetToken(c, kNetlistDelimiters).str(); });
    EXPECT_EQ(fast.tokens, general.tokens) << text;
    EXPECT_EQ(fast.ends, general.ends) << text;
  }
}

TEST(NetlistTokens, GroupTokensAgreeWithTheGeneralReader) {
  for (const char* text : kTexts) {
    const Read fast = readAll(text, [](const char*& c) { return nextDeviceGroupToken(c); });
    const Read general = readAll(
        text, [](const char*& c) { return sp_GetQuotedToken(c, kNetlistDelimiters, kDeviceGroupPairs).str(); });
    EXPECT_EQ(fast.tokens, general.tokens) << text;
    EXPECT_EQ(fast.ends, general.ends) << text;
  }
  const char* text = "x <a b> {c d} 'e f'";
  // Agreement alone would also hold if both readers were wrong, so one result is spelled out:
  // groups stay whole and keep their enclosing characters.
  EXPECT_EQ(readAll(text, [](const char*& c) { return nextDeviceGroupToken(c); }).tokens,
            (std::vector<std::string>{"x", "<a b>", "{c d}", "'e f'", ""}));
}

} // namespace netlist_tokens_test
