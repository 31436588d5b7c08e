// The plots of vectors with x values of their own.
#include "platform/results/RawOwnXPlots.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/results/PlotNames.h"
#include "platform/results/RawVectorRows.h"
#include "platform/results/ResultStore.h"

namespace {

// Vectors with x values of their own whose values are gathered together.
constexpr std::size_t kOwnXBatch = 1024;

} // namespace

bool rawOwnXPlots(const ResultGroup& group, const char* date, const RawTextSink& out) {
  std::vector<std::size_t> owners;
  for (std::size_t i = 0; i < group.vectors.size(); ++i)
    if (!group.vectors[i].ownReference && group.hasOwnXValues(static_cast<int>(i)))
      owners.push_back(i);
  // The values of many vectors are gathered in one pass over the group's
  // blocks: a circuit of many digital nodes has as many such plots.
  for (std::size_t first = 0; first < owners.size(); first += kOwnXBatch) {
    const std::size_t end = std::min(owners.size(), first + kOwnXBatch);
    std::vector<int> indexes;
    for (std::size_t k = first; k < end; ++k) {
      indexes.push_back(group.vectors[owners[k]].referenceIndex);
      indexes.push_back(static_cast<int>(owners[k]));
    }
    std::optional<std::vector<std::vector<double>>> values = group.vectorValues(indexes);
    if (!values)
      return false;
    for (std::size_t k = first; k < end; ++k) {
      const std::size_t i = owners[k];
      const StoredVector& vector = group.vectors[i];
      const StoredVector& x = group.vectors[static_cast<std::size_t>(vector.referenceIndex)];
      const bool complex = vector.isComplex || x.isComplex;
      std::vector<RawFileVariable> variables = {{vector.referenceIndex, false, x.isComplex},
                                                {static_cast<std::int32_t>(i), false, vector.isComplex}};
      const std::size_t at = 2 * (k - first);
      const std::vector<std::vector<double>> both = {std::move((*values)[at]), std::move((*values)[at + 1])};
      const std::size_t points =
          std::min(group.pointCount(static_cast<std::size_t>(vector.referenceIndex)), group.pointCount(i));
      out(std::string("Title: ") + group.title.c_str() + "\nDate: " + date +
          "\nPlotname: " + vec_PlotNameOf(group.analysisName) + "\nFlags: " + (complex ? "complex" : "real") +
          "\nNo. Variables: 2\nNo. Points: " + std::to_string(points) + "\nVariables:\n");
      rawVariableLines(group, variables, out);
      out("Binary:\n");
      writeRowsFromVectors(out, variables, both, points, complex);
    }
  }
  return true;
}
