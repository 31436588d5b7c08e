// Writing a result group as a binary raw file.
#include "platform/ostrel/RawFile.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/kelvar/PhysType.h"
#include "platform/kelvar/ReplacingFile.h"
#include "platform/ostrel/ResultStore.h"

namespace {

// A variable of the file: a stored vector's values, or an alias vector's
// evaluated ones (held in `own`).
struct RawVariable {
  YString name;
  std::int32_t physType;
  const std::vector<double>* values;
  bool isComplex;
  std::vector<double> own;
};

const char* plotName(const YString& analysis) {
  static const struct {
    const char* analysis;
    const char* plot;
  } names[] = {{"op", "Operating Point"},    {"tran", "Transient Analysis"}, {"ac", "AC Analysis"},
               {"dc", "DC transfer characteristic"}, {"noise", "Noise Spectral Density Curves"},
               {"tf", "Transfer Function"},  {"sens", "Sensitivity Analysis"}};
  for (const auto& entry : names)
    if (analysis.equalsNoCase(entry.analysis))
      return entry.plot;
  return "Analysis";
}

const char* typeName(std::int32_t physType) {
  switch (physType) {
  case PT_VOLT:
    return "voltage";
  case PT_AMP:
    return "current";
  case PT_SECOND:
    return "time";
  case PT_HERTZ:
    return "frequency";
  default:
    return "notype";
  }
}

// The reference first, then the data vectors in order, then the alias
// vectors. Stored values are referred to, not copied.
std::vector<RawVariable> collectVariables(const ResultGroup& group, int reference) {
  std::vector<RawVariable> variables;
  variables.reserve(group.vectors.size() + group.items.size());
  if (reference >= 0) {
    const StoredVector& v = group.vectors[static_cast<std::size_t>(reference)];
    variables.push_back({v.name, v.physType, &v.values, v.isComplex, {}});
  }
  for (std::size_t i = 0; i < group.vectors.size(); ++i)
    if (static_cast<int>(i) != reference)
      variables.push_back({group.vectors[i].name, group.vectors[i].physType, &group.vectors[i].values,
                           group.vectors[i].isComplex, {}});
  for (const NamedItem& item : group.items) {
    RawVariable alias{item.name, item.physType, nullptr, false, {}};
    if (item.kind == ItemAlias && vec_EvaluateVector(group, item.name, alias.own, &alias.isComplex))
      variables.push_back(std::move(alias));
  }
  for (RawVariable& v : variables)
    if (!v.values)
      v.values = &v.own;
  return variables;
}

// Where one variable's values go in a row of the file.
struct RowColumn {
  const double* values;
  std::size_t available; // values stored
  std::size_t width;     // values per point: 2 complex, 1 real
  std::size_t offset;    // in the row
};

} // namespace

bool vec_WriteRawFile(const ResultGroup& group, const YString& path) {
  const int reference = group.referenceVector();
  std::vector<RawVariable> variables = collectVariables(group, reference);
  bool complex = false;
  for (const RawVariable& v : variables)
    complex = complex || v.isComplex;
  std::size_t points = 0;
  for (const RawVariable& v : variables)
    points = std::max(points, v.isComplex ? v.values->size() / 2 : v.values->size());
  if (reference >= 0)
    points = group.vectors[static_cast<std::size_t>(reference)].pointCount();

  // Written whole before it replaces the file at the path: a write that
  // fails (a full disk) leaves no header that promises missing points.
  ReplacingFile output(path);
  std::FILE* file = output.file();
  if (!file)
    return false;
  char date[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local))
    std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &local);
  const bool stepped = group.divisions.size() > 1 || group.info.multiStepKind.equalsNoCase("Stepped");
  std::fprintf(file, "Title: %s\nDate: %s\nPlotname: %s\nFlags: %s%s\nNo. Variables: %zu\nNo. Points: %zu\n",
               group.title.c_str(), date, plotName(group.analysisName), complex ? "complex" : "real",
               stepped ? " stepped" : "", variables.size(), points);
  std::fputs("Variables:\n", file);
  for (std::size_t i = 0; i < variables.size(); ++i)
    std::fprintf(file, "\t%zu\t%s\t%s\n", i, variables[i].name.c_str(),
                 typeName(variables[i].physType));
  std::fputs("Binary:\n", file);
  // Rows are laid out once and written a block of points at a time; a
  // real variable of a complex file takes a zero imaginary part, values a
  // vector lacks are zeros.
  std::vector<RowColumn> columns;
  std::size_t rowWidth = 0;
  for (const RawVariable& v : variables) {
    const std::size_t width = v.isComplex ? 2 : 1;
    columns.push_back({v.values->data(), v.values->size(), width, rowWidth});
    rowWidth += complex ? 2 : 1;
  }
  constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
  const std::size_t blockPoints = std::max<std::size_t>(1, kBlockBytes / sizeof(double) / std::max<std::size_t>(rowWidth, 1));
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
  return output.commit();
}
