// The packed item table: every item reads back as added, whatever the sizes
// of the texts before and after it, since texts never move once stored.
#include "platform/results/NamedItemTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NamedItemTable, ItemsReadBackAsAddedAcrossBlocksAndOversizedTexts) {
  // Text sizes around the table's 64 KB block: empty, small, filling a
  // block exactly, one past it, and several blocks long.
  const std::size_t sizes[] = {0, 7, 65536 - 9, 65536, 65537, 200000, 3, 65535, 1, 0};
  NamedItemTable table;
  std::vector<std::string> names, texts;
  for (int round = 0; round < 3; ++round)
    for (std::size_t size : sizes) {
      const std::size_t k = names.size();
      names.push_back("item" + std::to_string(k));
      texts.push_back(std::string(size, static_cast<char>('a' + k % 26)));
      table.add(NamedItem{names.back(), texts.back(), static_cast<std::int32_t>(k), k % 2 ? ItemAlias : ItemString});
    }
  ASSERT_EQ(table.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    const NamedItem item = table[k];
    EXPECT_EQ(item.name, names[k]);
    EXPECT_EQ(table.nameAt(k), names[k]);
    EXPECT_EQ(item.text, texts[k]) << "item " << k;
    EXPECT_EQ(item.physType, static_cast<std::int32_t>(k));
    EXPECT_EQ(item.kind, k % 2 ? ItemAlias : ItemString);
  }
}

} // namespace
