// The name index reserved in the slot table of a spare index: whether or not
// it takes that table, the names it held are found, the spare's are not, and
// the names added afterwards are found.
#include "platform/results/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(NameIndex, ReservingInASpareTableKeepsOwnNamesAndDropsTheSparesNames) {
  const std::vector<std::string> names = {"v(1)", "R1#p", "r1#n", "time", "$$zero", "v(2)", "x1.n3", "i(v1)"};
  const std::vector<std::string> spareNames = {"time", "Q7#c", "q7#b", "v(9)", "R1#P"};
  const auto nameOf = [&](std::size_t i) { return std::string_view(names[i]); };
  const auto spareNameOf = [&](std::size_t i) { return std::string_view(spareNames[i]); };
  const struct {
    const char* label;
    std::size_t spareReserve; // the spare's table is the size reserving this many gives
    std::size_t reserve;
  } cases[] = {{"spare of the size needed", 200, 200},
               {"spare smaller than needed", 20, 200},
               {"spare larger than needed", 2000, 200},
               {"index large enough already", 8, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NameIndex spare;
    spare.reserve(c.spareReserve);
    for (std::size_t i = 0; i < spareNames.size(); ++i)
      spare.add(i, spareNameOf);
    NameIndex index;
    for (std::size_t i = 0; i < 3; ++i)
      index.add(i, nameOf);
    index.reserve(c.reserve, std::move(spare));
    for (std::size_t i = 3; i < names.size(); ++i)
      EXPECT_LT(index.add(i, nameOf), 0) << names[i] << " is new";
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(index.find(names[i], nameOf), static_cast<int>(i)) << names[i];
    EXPECT_EQ(index.find("Q7#C", nameOf), -1) << "a name of the spare alone";
    EXPECT_EQ(spare.find("Q7#C", spareNameOf), -1) << "the spare is left empty";
  }
}

} // namespace
