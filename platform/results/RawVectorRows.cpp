// Rows of a plot from whole vectors.
#include "platform/results/RawVectorRows.h"

#include <algorithm>
#include <string_view>

namespace {

// The rows go out a block of about this size at a time.
constexpr std::size_t kRowBlockBytes = std::size_t(1) << 20;

} // namespace

void writeRowsFromVectors(const RawTextSink& out, const std::vector<RawFileVariable>& variables,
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
    out(std::string_view(reinterpret_cast<const char*>(block.data()), count * rowWidth * sizeof(double)));
  }
}
