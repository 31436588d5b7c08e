// Fuzz target of the vector expressions of printed results: any text over a
// group of real and complex vectors either is refused or gives a value per
// point of the group, or one constant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/results/ResultStore.h"
#include "platform/results/VectorExpression.h"

namespace {

const ResultGroup& fuzzGroup() {
  static const ResultGroup* group = [] {
    YString name;
    vec_MakeGroup("fuzz", "ac", &name, 1, AnalysisInfo());
    int index = -1;
    vec_MakeVector(name, "frequency", 5, true, kVecOwnReference, false, &index);
    vec_MakeVector(name, "out", 2, true, 0, false, &index);
    vec_MakeVector(name, "R1#p", 3, false, 0, false, &index);
    const double complexValues[] = {1.0, 0.0, 2.0, 0.0, 4.0, 0.0};
    const double realValues[] = {0.0, -1.0, 1e300};
    vec_AppendValues(name, 0, complexValues, 6);
    vec_AppendValues(name, 1, complexValues, 6);
    vec_AppendValues(name, 2, realValues, 3);
    return vec_FindGroup(name);
  }();
  return *group;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  VectorValue value;
  if (!vec_EvaluateExpression(fuzzGroup(), YString(text), value))
    return 0;
  if (value.values.size() != 1 && value.values.size() != 3)
    std::abort();
  return 0;
}
