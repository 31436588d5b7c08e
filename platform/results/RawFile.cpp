// Writing a result group as a binary raw file.
#include "platform/results/RawFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/support/ReplacingFile.h"
#include "platform/results/RawHeader.h"
#include "platform/results/RawOwnXPlots.h"
#include "platform/results/RawRows.h"
#include "platform/results/RawVectorRows.h"
#include "platform/results/ResultStore.h"

namespace {

// Writes text to the file.
RawTextSink to(std::FILE* file) {
  return [file](std::string_view text) { std::fwrite(text.data(), 1, text.size(), file); };
}

} // namespace

bool vec_WriteRawFile(const ResultGroup& group, const YString& path) {
  const int reference = group.referenceVector();
  std::vector<RawFileVariable> variables = collectVariables(group, reference);
  const std::size_t rowVectors = variables.size();
  AliasTable table;
  std::vector<std::uint32_t> aliasNodes;
  const bool blocks = fromBlocks(group, variables, table, aliasNodes);
  std::size_t points = 0;
  std::vector<std::vector<double>> values; // per variable, when written from whole vectors
  if (blocks) {
    for (const ValueChunk& chunk : group.chunks())
      if (chunk.layout)
        points += chunk.count;
  } else {
    // Every vector gathered whole, aliases evaluated: the way for groups
    // whose vectors got values apart from whole points.
    variables.resize(rowVectors);
    // The stored vectors of the rows and of the aliases' terms, gathered in
    // one pass over the group's blocks.
    std::vector<int> indexes;
    for (const RawFileVariable& v : variables)
      indexes.push_back(v.index);
    for (std::size_t i = 0; i < group.items.size(); ++i)
      if (const NamedItem item = group.items[i]; item.kind == ItemAlias)
        vec_VectorsRead(group, item.name, indexes);
    VectorValueCache cache(group);
    cache.gather(indexes);
    values.resize(rowVectors);
    for (std::size_t i = 0; i < group.items.size(); ++i) {
      const NamedItem item = group.items[i];
      RawFileVariable alias{static_cast<std::int32_t>(i), true, false};
      std::vector<double> evaluated;
      if (item.kind == ItemAlias && vec_EvaluateVector(cache, item.name, evaluated, &alias.isComplex)) {
        variables.push_back(alias);
        values.push_back(std::move(evaluated));
      }
    }
    for (std::size_t i = 0; i < rowVectors; ++i) {
      std::optional<std::vector<double>> taken = cache.take(variables[i].index);
      if (!taken)
        return false;
      values[i] = std::move(*taken);
    }
    for (std::size_t i = 0; i < variables.size(); ++i)
      points = std::max(points, variables[i].isComplex ? values[i].size() / 2 : values[i].size());
  }
  if (reference >= 0)
    points = group.pointCount(static_cast<std::size_t>(reference));
  bool complex = false;
  for (const RawFileVariable& v : variables)
    complex = complex || v.isComplex;

  // Written whole before it replaces the file at the path: a write that
  // fails (a full disk) leaves no header that promises missing points.
  ReplacingFile output(path, "data file");
  std::FILE* file = output.file();
  if (!file)
    return false;
  char date[64];
  rawFileDate(date);
  rawHeader(group, variables, points, complex, date, to(file));
  if (blocks) {
    // The rows go to the file's descriptor after the header.
    if (std::fflush(file) != 0 || !writeFromBlocks(fileno(file), group, 0, variables, table, aliasNodes, complex))
      return false;
  } else {
    writeRowsFromVectors(to(file), variables, values, points, complex);
  }
  return rawOwnXPlots(group, date, to(file)) && output.commit();
}
