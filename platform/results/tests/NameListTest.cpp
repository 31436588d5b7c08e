// The packed name list: every name reads back as added, as a view and as a
// C text, whatever the names before and after it, including empty ones and
// ones that grow its storage.
#include "platform/results/NameList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NameList, NamesReadBackAsAddedWhateverTheirNeighbours) {
  const std::vector<std::string> names = {"", "v(1)", "", "r1#p", std::string(5000, 'x'), "a", "", "time"};
  const struct {
    const char* label;
    std::size_t reservedNames;
    std::size_t reservedChars;
  } cases[] = {{"nothing reserved", 0, 0}, {"too little reserved", 2, 3}, {"all reserved", 8, 5012}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NameList list;
    list.reserve(c.reservedNames, c.reservedChars);
    for (const std::string& name : names)
      list.add(name);
    ASSERT_EQ(list.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(list[i], names[i]) << "name " << i;
      EXPECT_EQ(std::string(list.text(i)), names[i]) << "name " << i << " as a C text";
    }
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    list.add("again");
    EXPECT_EQ(list[0], "again") << "a cleared list starts afresh";
  }
}

} // namespace
