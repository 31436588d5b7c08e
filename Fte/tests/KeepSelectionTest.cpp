// Which vectors a run writes: the default selection, each keep option and
// .keep line, instance quantities named on .keep lines, and the currents
// stored as the negation of another.
#include <algorithm>
#include <string>
#include <vector>

#include "Fte/tests/support/RunFixture.h"

namespace {

using Names = std::vector<std::string>;
using KeepSelection = RunFixture;

constexpr const char* kDivider = "divider\n"
                                 "V1 in 0 10\n"
                                 "R1 in mid 1k\n"
                                 "R2 mid 0 3k\n"
                                 ".op\n";

TEST_F(KeepSelection, VectorSetForEachKeepOption) {
  const Names voltages = {"in", "mid"};
  const Names currents = {"R1#n", "R1#p", "R2#n", "R2#p", "V1#p"};
  Names all = voltages;
  all.insert(all.end(), currents.begin(), currents.end());
  struct Case {
    const char* lines;
    Names written; // besides "$$zero"
  } cases[] = {
      {"", all},
      {".options KeepNone\n", {}},
      {".options noVolt\n", currents},
      {".options KeepNov\n", currents},
      {".keep /nov\n", currents},
      {".options noCur\n", voltages},
      {".options KeepNoi\n", voltages},
      {".keep /noi\n", voltages},
      {".options KeepNone\n.keep mid\n", {"mid"}},
      {".options KeepNone\n.keep R1#p\n", {"R1#p"}},
      {".options KeepNone\n.keep R1#n\n", {"R1#n"}},
      {".options KeepNone\n.keep R1#pwr\n", {"R1#pwr"}},
      {".options KeepNone\n.keep R1#nothing nothing\n", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "keep" + std::to_string(n++);
    RunRequest request = requestFor(name, std::string(kDivider) + c.lines);
    ASSERT_EQ(run(request), 0) << c.lines << messages.text() << console;
    Names written;
    for (const RawVariable& variable : rawFile(name).variables)
      written.push_back(variable.name);
    std::sort(written.begin(), written.end());
    Names expected = c.written;
    expected.push_back("$$zero");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << c.lines;
    TearDown();
  }
}

// R1#n is stored; R1#p is made in the result store as its negation, and
// reads back as minus its target.
TEST_F(KeepSelection, DerivedCurrentsAreMinusTheirTargets) {
  ASSERT_EQ(run(requestFor("derived", kDivider)), 0) << messages.text() << console;
  const RawFileContents raw = rawFile("derived");
  EXPECT_LT(raw.find("R1#n"), raw.find("R1#p")) << "derived vectors follow the stored ones";
  EXPECT_EQ(raw["R1#p"][0], -raw["R1#n"][0]);
  EXPECT_EQ(raw["R2#p"][0], -raw["R2#n"][0]);
  EXPECT_NEAR(raw["R1#p"][0], 2.5e-3, 1e-12);
}

TEST_F(KeepSelection, InstanceQuantityOnKeepLine) {
  ASSERT_EQ(run(requestFor("power", std::string(kDivider) + ".keep R2#pwr\n")), 0) << messages.text();
  EXPECT_NEAR(rawFile("power")["R2#pwr"][0], 7.5 * 2.5e-3, 1e-12) << "7.5 V across R2 at 2.5 mA";
}

} // namespace
