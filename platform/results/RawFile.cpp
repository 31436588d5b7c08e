// Writing a result group as a binary raw file.
#include "platform/results/RawFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/ReplacingFile.h"
#include "platform/results/PlotNames.h"
#include "platform/results/RawHeader.h"
#include "platform/results/RawRows.h"
#include "platform/results/ResultStore.h"

namespace {

// Whole vectors' rows are written a block of about this size at a time.
constexpr std::size_t kRowBlockBytes = std::size_t(1) << 20;
// Vectors with x values of their own whose values are gathered together.
constexpr std::size_t kOwnXBatch = 1024;

// Rows from whole vectors (`values`, one per variable): a real variable of a
// complex file takes a zero imaginary part, values a vector lacks are zeros.
void writeFromVectors(std::FILE* file, const std::vector<RawFileVariable>& variables,
                      const std::vector<std::vector<double>>& values, std::size_t points, bool complex) {
  struct RowColumn {
    const double* values;
    std::size_t available; // values stored
    std::size_t width;     // values per point: 2 complex, 1 real
    std::size_t offset;    // in the row
  };
  std::vector<RowColumn> columns;
  std::size_t rowWidth = 0;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    columns.push_back({values[i].data(), values[i].size(), variables[i].isComplex ? 2u : 1u, rowWidth});
    rowWidth += complex ? 2 : 1;
  }
  const std::size_t blockPoints =
      std::max<std::size_t>(1, std::min(points, kRowBlockBytes / sizeof(double) / std::max<std::size_t>(rowWidth, 1)));
  std::vector<double> block(blockPoints * rowWidth, 0.0);
  for (std::size_t first = 0; first < points; first += blockPoints) {
    const std::size_t count = std::min(blockPoints, points - first);
    // A tile of neighbouring columns at a time: their values fill whole
    // cache lines of each row.
    constexpr std::size_t kTile = 8;
    for (std::size_t tile = 0; tile < columns.size(); tile += kTile) {
      const std::size_t end = std::min(columns.size(), tile + kTile);
      for (std::size_t p = 0; p < count; ++p) {
        double* row = block.data() + p * rowWidth;
        for (std::size_t c = tile; c < end; ++c) {
          const RowColumn& column = columns[c];
          const std::size_t at = (first + p) * column.width;
          row[column.offset] = at < column.available ? column.values[at] : 0.0;
          if (column.width == 2)
            row[column.offset + 1] = at + 1 < column.available ? column.values[at + 1] : 0.0;
        }
      }
    }
    std::fwrite(block.data(), sizeof(double), count * rowWidth, file);
  }
}

// Writes text to the file.
RawTextSink to(std::FILE* file) {
  return [file](std::string_view text) { std::fwrite(text.data(), 1, text.size(), file); };
}

// A plot of its own for each vector with x values of its own: its x
// values and its values, as many points as both have. False when the values
// cannot be read back.
bool writeOwnXPlots(std::FILE* file, const ResultGroup& group, const char* date) {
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
      std::fprintf(file, "Title: %s\nDate: %s\nPlotname: %s\nFlags: %s\nNo. Variables: 2\nNo. Points: %zu\n",
                   group.title.c_str(), date, vec_PlotNameOf(group.analysisName), complex ? "complex" : "real",
                   points);
      std::fputs("Variables:\n", file);
      rawVariableLines(group, variables, to(file));
      std::fputs("Binary:\n", file);
      writeFromVectors(file, variables, both, points, complex);
    }
  }
  return true;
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
  ReplacingFile output(path);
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
    writeFromVectors(file, variables, values, points, complex);
  }
  return writeOwnXPlots(file, group, date) && output.commit();
}
