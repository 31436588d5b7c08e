// Writing a result group as a binary raw file.
#include "platform/ostrel/RawFile.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kelvar/PhysType.h"
#include "platform/kelvar/ReplacingFile.h"
#include "platform/ostrel/AliasExpression.h"
#include "platform/ostrel/PlotNames.h"
#include "platform/ostrel/ResultStore.h"

namespace {

// A variable of the file: stored vector `index`, or with `alias` the alias
// item `index`. Its name, type and values stay where the group keeps them;
// a group may have millions of variables, so the record is small.
struct RawVariable {
  std::int32_t index;
  bool alias;
  bool isComplex;
};

std::string_view nameOf(const ResultGroup& group, const RawVariable& v) {
  return v.alias ? group.items.nameAt(static_cast<std::size_t>(v.index))
                 : group.vectorName(static_cast<std::size_t>(v.index));
}

std::int32_t physTypeOf(const ResultGroup& group, const RawVariable& v) {
  return v.alias ? group.items[static_cast<std::size_t>(v.index)].physType
                 : group.vectors[static_cast<std::size_t>(v.index)].physType;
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

// Alias vectors compiled for the rows: node n sums the terms
// [start[n], start[n + 1]) of one table, each a stored vector's column or an
// alias node of its own, added to zero in order, as the evaluation of the
// whole vector adds them. One table, not a record per alias: a netlist may
// give every two-terminal device a negated current.
struct AliasTable {
  struct Term {
    std::int32_t source; // a stored vector; negative: the alias node ~source
    bool negated;
  };
  std::vector<Term> terms;
  std::vector<std::uint32_t> start{0};
};

// Aliases may refer to aliases; a chain longer than this is taken for a loop
// (as when a whole vector is evaluated).
constexpr int kMaxAliasDepth = 32;

// Compiles the alias `item` into `table` (its node comes back); false when
// it cannot be evaluated, or when its stored terms are not all of one kind
// (`kind`: -1 none yet, 0 real, 1 complex), whose whole-vector sum pairs
// values differently.
bool compileAlias(const ResultGroup& group, const NamedItem& item, int depth, AliasTable& table, int* kind,
                  std::uint32_t* index) {
  std::vector<AliasTerm> parsed;
  if (item.kind != ItemAlias || depth >= kMaxAliasDepth || !vec_ParseAliasExpression(YString(item.text), parsed))
    return false;
  // Inner aliases add nodes of their own: this node's terms go to the table
  // once they are all known, so that they stay together.
  std::vector<AliasTable::Term> terms;
  terms.reserve(parsed.size());
  for (const AliasTerm& t : parsed) {
    AliasTable::Term& term = terms.emplace_back(AliasTable::Term{group.findVector(t.name), t.negated});
    if (term.source >= 0) {
      const int termKind = group.vectors[static_cast<std::size_t>(term.source)].isComplex ? 1 : 0;
      if (*kind >= 0 && *kind != termKind)
        return false;
      *kind = termKind;
      continue;
    }
    std::uint32_t inner = 0;
    const std::optional<NamedItem> innerItem = group.findItem(t.name);
    if (!innerItem || !compileAlias(group, *innerItem, depth + 1, table, kind, &inner))
      return false;
    term.source = ~static_cast<std::int32_t>(inner);
  }
  table.terms.insert(table.terms.end(), terms.begin(), terms.end());
  *index = static_cast<std::uint32_t>(table.start.size() - 1);
  table.start.push_back(static_cast<std::uint32_t>(table.terms.size()));
  return true;
}

// One point's value (`part` 0 real, 1 imaginary) of an alias node, from the
// point's values at the stored vectors' offsets.
double aliasValue(const AliasTable& table, std::uint32_t node, const double* point, const std::uint32_t* offsetOf,
                  int part) {
  double sum = 0.0;
  for (std::uint32_t k = table.start[node]; k < table.start[node + 1]; ++k) {
    const AliasTable::Term& term = table.terms[k];
    const double value = term.source >= 0 ? point[offsetOf[term.source] + part]
                                          : aliasValue(table, static_cast<std::uint32_t>(~term.source), point,
                                                       offsetOf, part);
    sum += term.negated ? -value : value;
  }
  return sum;
}

// The variables in file order: the reference first, then the data vectors
// in order, then the alias vectors that can be evaluated. Vectors with x
// values of their own are not rows of the group's points: they follow in
// plots of their own.
std::vector<RawVariable> collectVariables(const ResultGroup& group, int reference) {
  std::vector<RawVariable> variables;
  variables.reserve(group.vectors.size() + group.items.size());
  if (reference >= 0)
    variables.push_back({reference, false, group.vectors[static_cast<std::size_t>(reference)].isComplex});
  for (std::size_t i = 0; i < group.vectors.size(); ++i)
    if (static_cast<int>(i) != reference && !group.hasOwnXValues(static_cast<int>(i)))
      variables.push_back({static_cast<std::int32_t>(i), false, group.vectors[i].isComplex});
  return variables;
}

// The file's rows are written from the blocks of points when every block
// holds every vector once, at its width: then point p of every vector is row
// p. Alias vectors are compiled for that; `aliasNodes` gets one node per
// alias variable. False when the group must be written from whole vectors.
bool fromBlocks(const ResultGroup& group, std::vector<RawVariable>& variables, AliasTable& table,
                std::vector<std::uint32_t>& aliasNodes) {
  const PointLayout* checked = nullptr;
  for (const ValueChunk& chunk : group.chunks()) {
    if (!chunk.layout)
      return false;
    if (chunk.layout.get() == checked)
      continue;
    const PointLayout& layout = *chunk.layout;
    if (layout.columns.size() != group.vectors.size() || layout.columnOf.size() != group.vectors.size())
      return false;
    for (std::size_t v = 0; v < group.vectors.size(); ++v)
      if (layout.columnOf[v] < 0 ||
          layout.columns[static_cast<std::size_t>(layout.columnOf[v])].width != (group.vectors[v].isComplex ? 2u : 1u))
        return false;
    checked = &layout;
  }
  for (std::size_t i = 0; i < group.items.size(); ++i) {
    const NamedItem item = group.items[i];
    if (item.kind != ItemAlias)
      continue;
    int kind = -1;
    std::uint32_t node = 0;
    if (!compileAlias(group, item, 0, table, &kind, &node)) {
      // One that cannot be evaluated is no variable; one whose terms differ
      // in kind is written from whole vectors.
      std::vector<double> values;
      bool complex = false;
      if (vec_EvaluateVector(group, item.name, values, &complex))
        return false;
      continue;
    }
    variables.push_back({static_cast<std::int32_t>(i), true, kind == 1});
    aliasNodes.push_back(node);
  }
  return true;
}

constexpr std::size_t kRowBlockBytes = std::size_t(1) << 20;
constexpr std::size_t kBatchBytes = std::size_t(1) << 16;

// Pieces of the file's rows gathered for one writev: the stored values are
// written from where they are kept, so only values the file computes (alias
// sums, gathered rows) pass through a buffer.
class RowPieces {
public:
  explicit RowPieces(int descriptor) : descriptor_(descriptor) {}

  bool add(const double* values, std::size_t count) {
    if (count == 0)
      return ok_;
    if (pieces_.size() == kMaxPieces && !send())
      return false;
    pieces_.push_back({const_cast<double*>(values), count * sizeof(double)});
    return ok_;
  }

  // Writes the pieces gathered so far: their buffers may then be reused.
  bool send() {
    iovec* piece = pieces_.data();
    std::size_t left = pieces_.size();
    while (ok_ && left > 0) {
      const ssize_t written = ::writev(descriptor_, piece, static_cast<int>(std::min(left, kMaxPieces)));
      if (written <= 0) {
        ok_ = written < 0 && errno == EINTR;
        continue;
      }
      // A short write leaves the rest of a piece and the pieces after it.
      auto done = static_cast<std::size_t>(written);
      while (left > 0 && done >= piece->iov_len) {
        done -= piece->iov_len;
        ++piece;
        --left;
      }
      if (left > 0) {
        piece->iov_base = static_cast<char*>(piece->iov_base) + done;
        piece->iov_len -= done;
      }
    }
    pieces_.clear();
    return ok_;
  }

private:
  static constexpr std::size_t kMaxPieces = 512; // below the system's IOV_MAX of 1024
  int descriptor_;
  bool ok_ = true;
  std::vector<iovec> pieces_;
};

// Rows from the blocks of points. A block laid out as the file's row goes
// out as it is, with each row's alias values beside it; else each row is
// gathered from its point. The values the file computes pass through one
// buffer of at most 64 KB, a run of whole variables at a time, however wide
// the rows. False when a write failed.
bool writeFromBlocks(int descriptor, const ResultGroup& group, const std::vector<RawVariable>& variables,
                     const AliasTable& table, const std::vector<std::uint32_t>& aliasNodes, bool complex) {
  const std::size_t step = complex ? 2 : 1;
  const std::size_t dataCount = group.vectors.size();
  const std::size_t rowWidth = variables.size() * step;
  std::size_t points = 0;
  for (const ValueChunk& chunk : group.chunks())
    points += chunk.count;
  if (rowWidth == 0 || points == 0)
    return true;
  RowPieces pieces(descriptor);
  // Small (a short run's rows, or 64 KB), so that it is seldom fresh memory.
  const std::size_t bufferValues = std::min(points * rowWidth, kBatchBytes / sizeof(double));
  auto buffer = std::make_unique_for_overwrite<double[]>(bufferValues);
  std::size_t used = 0; // values of the buffer taken by the batch
  // Room in the buffer for up to `wanted` variables (at least one), their
  // count set; the batch goes out first when the buffer is full. Null when
  // a write failed.
  const auto room = [&](std::size_t& wanted) -> double* {
    if (used + step > bufferValues) {
      if (!pieces.send())
        return nullptr;
      used = 0;
    }
    wanted = std::min(wanted, (bufferValues - used) / step);
    return buffer.get() + used;
  };
  const auto take = [&](const double* values, std::size_t count) {
    used += count * step;
    return pieces.add(values, count * step);
  };
  std::vector<std::uint32_t> offsetOf(dataCount, 0);
  // Every alias one stored vector, perhaps negated (the second current of a
  // two-terminal device, mostly), in a real file: one pass over the terms'
  // offsets in the point, found again when the layout changes.
  bool singleTerms = !complex;
  for (std::size_t a = 0; singleTerms && a < aliasNodes.size(); ++a)
    singleTerms = table.start[aliasNodes[a] + 1] - table.start[aliasNodes[a]] == 1 &&
                  table.terms[table.start[aliasNodes[a]]].source >= 0;
  struct SingleTerm {
    std::uint32_t offset;
    bool negated;
  };
  std::vector<SingleTerm> singles(singleTerms ? aliasNodes.size() : 0);
  const PointLayout* current = nullptr;
  bool direct = false;
  for (const ValueChunk& chunk : group.chunks()) {
    const PointLayout& layout = *chunk.layout;
    if (&layout != current) {
      current = &layout;
      direct = layout.width == dataCount * step;
      for (std::size_t c = 0; c < dataCount; ++c) {
        const auto v = static_cast<std::size_t>(variables[c].index);
        offsetOf[v] = layout.columns[static_cast<std::size_t>(layout.columnOf[v])].offset;
        direct = direct && offsetOf[v] == c * step && (variables[c].isComplex ? 2u : 1u) == step;
      }
      for (std::size_t a = 0; a < singles.size(); ++a) {
        const AliasTable::Term& term = table.terms[table.start[aliasNodes[a]]];
        singles[a] = {offsetOf[static_cast<std::size_t>(term.source)], term.negated};
      }
    }
    if (direct && aliasNodes.empty()) {
      if (!pieces.add(chunk.values.get(), chunk.count * layout.width))
        return false;
      continue;
    }
    for (std::size_t p = 0; p < chunk.count; ++p) {
      const double* point = chunk.values.get() + p * layout.width;
      if (direct) {
        if (!pieces.add(point, layout.width))
          return false;
      } else {
        for (std::size_t c = 0, count = 0; c < dataCount; c += count) {
          count = dataCount - c;
          double* row = room(count);
          if (!row)
            return false;
          for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t at = offsetOf[static_cast<std::size_t>(variables[c + k].index)];
            row[k * step] = point[at];
            if (complex)
              row[k * step + 1] = variables[c + k].isComplex ? point[at + 1] : 0.0;
          }
          if (!take(row, count))
            return false;
        }
      }
      for (std::size_t a = 0, count = 0; a < aliasNodes.size(); a += count) {
        count = aliasNodes.size() - a;
        double* aliases = room(count);
        if (!aliases)
          return false;
        if (singleTerms) {
          // The same sum as aliasValue forms, of one term.
          for (std::size_t k = 0; k < count; ++k) {
            const double value = point[singles[a + k].offset];
            aliases[k] = 0.0 + (singles[a + k].negated ? -value : value);
          }
          if (!take(aliases, count))
            return false;
          continue;
        }
        for (std::size_t k = 0; k < count; ++k) {
          const std::uint32_t node = aliasNodes[a + k];
          aliases[k * step] = aliasValue(table, node, point, offsetOf.data(), 0);
          if (complex)
            aliases[k * step + 1] =
                variables[dataCount + a + k].isComplex ? aliasValue(table, node, point, offsetOf.data(), 1) : 0.0;
        }
        if (!take(aliases, count))
          return false;
      }
    }
  }
  return pieces.send();
}

// Rows from whole vectors (`values`, one per variable): a real variable of a
// complex file takes a zero imaginary part, values a vector lacks are zeros.
void writeFromVectors(std::FILE* file, const std::vector<RawVariable>& variables,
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

// The header's variable lines ("\t<index>\t<name>\t<type>"), gathered in
// a buffer and written a large piece at a time: a group may have millions.
void writeVariableLines(std::FILE* file, const ResultGroup& group, const std::vector<RawVariable>& variables) {
  std::string text;
  text.reserve(kRowBlockBytes + 256);
  char index[24];
  for (std::size_t i = 0; i < variables.size(); ++i) {
    text += '\t';
    text.append(index, std::to_chars(index, index + sizeof index, i).ptr);
    text += '\t';
    text += nameOf(group, variables[i]);
    text += '\t';
    text += typeName(physTypeOf(group, variables[i]));
    text += '\n';
    if (text.size() >= kRowBlockBytes) {
      std::fwrite(text.data(), 1, text.size(), file);
      text.clear();
    }
  }
  std::fwrite(text.data(), 1, text.size(), file);
}

// A plot of its own for each vector with x values of its own: its x
// values and its values, as many points as both have.
void writeOwnXPlots(std::FILE* file, const ResultGroup& group, const char* date) {
  for (std::size_t i = 0; i < group.vectors.size(); ++i) {
    const StoredVector& vector = group.vectors[i];
    if (vector.ownReference || !group.hasOwnXValues(static_cast<int>(i)))
      continue;
    const StoredVector& x = group.vectors[static_cast<std::size_t>(vector.referenceIndex)];
    const bool complex = vector.isComplex || x.isComplex;
    std::vector<RawVariable> variables = {{vector.referenceIndex, false, x.isComplex},
                                          {static_cast<std::int32_t>(i), false, vector.isComplex}};
    std::vector<std::vector<double>> values = {group.vectorValues(vector.referenceIndex),
                                               group.vectorValues(static_cast<int>(i))};
    const std::size_t points = std::min(x.pointCount(), vector.pointCount());
    std::fprintf(file, "Title: %s\nDate: %s\nPlotname: %s\nFlags: %s\nNo. Variables: 2\nNo. Points: %zu\n",
                 group.title.c_str(), date, vec_PlotNameOf(group.analysisName), complex ? "complex" : "real", points);
    std::fputs("Variables:\n", file);
    writeVariableLines(file, group, variables);
    std::fputs("Binary:\n", file);
    writeFromVectors(file, variables, values, points, complex);
  }
}

} // namespace

bool vec_WriteRawFile(const ResultGroup& group, const YString& path) {
  const int reference = group.referenceVector();
  std::vector<RawVariable> variables = collectVariables(group, reference);
  const std::size_t rowVectors = variables.size();
  AliasTable table;
  std::vector<std::uint32_t> aliasNodes;
  const bool blocks = fromBlocks(group, variables, table, aliasNodes);
  std::size_t points = 0;
  std::vector<std::vector<double>> values; // per variable, when written from whole vectors
  if (blocks) {
    for (const ValueChunk& chunk : group.chunks())
      points += chunk.count;
  } else {
    // Every vector gathered whole, aliases evaluated: the way for groups
    // whose vectors got values apart from whole points.
    variables.resize(rowVectors);
    for (const RawVariable& v : variables)
      values.push_back(group.vectorValues(v.index));
    for (std::size_t i = 0; i < group.items.size(); ++i) {
      const NamedItem item = group.items[i];
      RawVariable alias{static_cast<std::int32_t>(i), true, false};
      std::vector<double> evaluated;
      if (item.kind == ItemAlias && vec_EvaluateVector(group, item.name, evaluated, &alias.isComplex)) {
        variables.push_back(alias);
        values.push_back(std::move(evaluated));
      }
    }
    for (std::size_t i = 0; i < variables.size(); ++i)
      points = std::max(points, variables[i].isComplex ? values[i].size() / 2 : values[i].size());
  }
  if (reference >= 0)
    points = group.vectors[static_cast<std::size_t>(reference)].pointCount();
  bool complex = false;
  for (const RawVariable& v : variables)
    complex = complex || v.isComplex;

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
               group.title.c_str(), date, vec_PlotNameOf(group.analysisName), complex ? "complex" : "real",
               stepped ? " stepped" : "", variables.size(), points);
  std::fputs("Variables:\n", file);
  writeVariableLines(file, group, variables);
  std::fputs("Binary:\n", file);
  if (blocks) {
    // The rows go to the file's descriptor after the header.
    if (std::fflush(file) != 0 || !writeFromBlocks(fileno(file), group, variables, table, aliasNodes, complex))
      return false;
  } else {
    writeFromVectors(file, variables, values, points, complex);
  }
  writeOwnXPlots(file, group, date);
  return output.commit();
}
