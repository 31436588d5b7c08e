// Original line texts kept in shared blocks: each text reads back whole and
// zero-terminated whichever block holds it, and outlives the lines made after it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "reader/line/NetlistLine.h"
#include "reader/line/SourceText.h"

namespace source_text_test {

TEST(SourceText, TextsReadBackAcrossBlocks) {
  // Enough texts of varied lengths to fill several blocks, with a long text
  // (a block of its own) and empty texts among them.
  std::vector<std::string> expected;
  std::vector<SourceText> kept;
  for (int i = 0; i < 20000; ++i) {
    std::string text = "R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) + " 1k";
    if (i % 997 == 0)
      text = std::string(40000 + i, static_cast<char>('a' + i % 26));
    if (i % 1013 == 0)
      text.clear();
    expected.push_back(text);
    kept.emplace_back(std::string_view(text));
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(kept[i].view(), expected[i]) << i;
    ASSERT_EQ(std::string(kept[i].c_str()), expected[i]) << i;
    ASSERT_EQ(kept[i].isEmpty(), expected[i].empty()) << i;
  }
}

TEST(SourceText, LinesKeepTheirOriginalText) {
  // A line's original text stays when its text is rewritten, when it is
  // copied, and when the line it was copied from is gone; threads fill
  // blocks of their own.
  std::vector<NetlistLine> lines;
  std::thread other([&] {
    for (int i = 0; i < 3000; ++i) {
      NetlistLine line(YString("C" + std::to_string(i) + " a b 1p"));
      line.text = YString("C" + std::to_string(i) + " a b 2p");
      lines.push_back(line);
    }
  });
  other.join();
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(lines[static_cast<std::size_t>(i)].sourceText, "C" + std::to_string(i) + " a b 1p");
    EXPECT_EQ(lines[static_cast<std::size_t>(i)].text, "C" + std::to_string(i) + " a b 2p");
  }
  NetlistLine line;
  line.setText(YString("R1 a b 1k"), YString("R1 a b 1k ; first"), "");
  EXPECT_EQ(line.sourceText, "R1 a b 1k ; first");
  line.setText(YString("R1 a b 2k"), YString("R1 a b 2k ; second"), "");
  EXPECT_EQ(line.sourceText, "R1 a b 1k ; first");
}

} // namespace source_text_test
