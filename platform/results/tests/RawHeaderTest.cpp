// The size of a data file's header, measured without building it, is the
// size of the header written: a streamed file leaves exactly that room for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/support/PhysType.h"
#include "platform/results/RawHeader.h"
#include "platform/results/ResultStore.h"

namespace {

// Each case builds a group in the result store, lists its vectors as file variables, writes the
// header into a string and compares the string's length with the measured size. The group is
// destroyed at the end of a case, after the last use of the reference to it.
struct HeaderCase {
  const char* what;
  int vectors;          // data vectors, of the phys types in turn
  bool alias;           // an alias vector among the variables
  bool complex;
  bool stepped;
  // Both calls get this count; the cases range from one digit to seven.
  std::size_t points;
  const char* date;
};

TEST(RawHeader, MeasuredSizeIsTheWrittenSize) {
  const HeaderCase cases[] = {
      {"one vector", 1, false, false, false, 0, "Mon Jan 05 10:00:00 2026"},
      {"indexes of two and three digits", 150, false, false, false, 12345, "Mon Jan 05 10:00:00 2026"},
      {"an alias", 3, true, false, false, 7, "Mon Jan 05 10:00:00 2026"},
      {"complex and stepped", 11, true, true, true, 1000000, "Mon Jan 05 10:00:00 2026"},
      {"no date", 4, false, false, false, 3, ""},
  };
  const std::int32_t types[] = {PT_SECOND, PT_VOLT, PT_AMP, PT_HERTZ, PT_OHM};
  for (const HeaderCase& c : cases) {
    AnalysisInfo info;
    if (c.stepped)
      info.multiStepKind = "Stepped";
    YString group;
    ASSERT_EQ(vec_MakeGroup("a title of some length", c.complex ? "ac" : "tran", &group, 0, info), VEC_OK);
    std::vector<RawFileVariable> variables;
    for (int v = 0; v < c.vectors; ++v) {
      int index = -1;
      // Names differ in length as well as form: vector 2 is "i2", vector 149 is "v(node5513)".
      const std::string name = v % 2 ? "v(node" + std::to_string(v * 37) + ")" : "i" + std::to_string(v);
      ASSERT_EQ(vec_MakeVector(group, YString(name), types[v % std::size(types)], c.complex, -1, false, &index),
                VEC_OK);
      variables.push_back({index, false, c.complex});
    }
    if (c.alias) {
      ASSERT_EQ(vec_MakeAliasVector(group, "sum", ":i0+:i0", PT_VOLT), VEC_OK);
      // The alias is entered as not complex even when the data vectors are, so one case mixes both
      // kinds.
      variables.push_back({0, true, false});
    }
    const ResultGroup& stored = *vec_FindGroup(group);
    std::string written;
    // The callback appends, so the total is right however many pieces the header comes in.
    rawHeader(stored, variables, c.points, c.complex, c.date, [&](std::string_view text) { written += text; });
    // The measurement takes the number of variables and the bytes of their lines as separate
    // arguments, not the header's text.
    EXPECT_EQ(rawHeaderBytes(stored, variables.size(), rawVariableLineBytes(stored, variables), c.points, c.complex,
                             c.date),
              written.size())
        << c.what;
    vec_DestroyGroup(group, false);
  }
}

} // namespace
