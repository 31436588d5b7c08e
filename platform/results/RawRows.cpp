// The rows of a data file from a group's blocks of points.
#include "platform/results/RawRows.h"

#include <emmintrin.h>
#include <sys/uio.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/results/AliasExpression.h"
#include "platform/results/ResultStore.h"
#include "platform/support/YString.h"

namespace {

// Aliases may refer to aliases; a chain longer than this is taken for a loop
// (as when a whole vector is evaluated).
constexpr int kMaxAliasDepth = 32;

// The stored vector an alias term names. The aliases of a group mostly name
// vectors in the order those were made, a fixed step apart, so the vector one
// step on from the last one found is tried first: names read in order instead
// of the name index probed at random, a cache miss or two in a large group.
// A vector that is not an own reference had its name indexed, and an indexed
// name is unique, so a match there is what the index would find.
class VectorFinder {
public:
  explicit VectorFinder(const ResultGroup& group) : group_(group) {}

  int find(std::string_view name) {
    const std::int64_t guess = static_cast<std::int64_t>(last_) + step_;
    int found = -1;
    if (guess >= 0 && static_cast<std::uint64_t>(guess) < group_.vectors.size() &&
        !group_.vectors[static_cast<std::size_t>(guess)].ownReference &&
        sp_EqualNoCase(group_.vectorName(static_cast<std::size_t>(guess)), name))
      found = static_cast<int>(guess);
    else
      found = group_.findVector(name);
    if (found >= 0) {
      step_ = static_cast<std::int64_t>(found) - last_;
      last_ = found;
    }
    return found;
  }

private:
  const ResultGroup& group_;
  int last_ = 0;
  std::int64_t step_ = 0;
};

// The parsed terms and the compiled terms of one alias being compiled; kept
// from alias to alias, as a group may have an alias per device.
struct AliasScratch {
  std::vector<AliasTerm> parsed;
  std::vector<AliasTable::Term> terms;
};

// Compiles the alias `item` into `table` (its node comes back); false when
// it cannot be evaluated, or when its stored terms are not all of one kind
// (`kind`: -1 none yet, 0 real, 1 complex), whose whole-vector sum pairs
// values differently. `scratch` is for this depth; inner aliases take
// their own.
bool compileAlias(const ResultGroup& group, const NamedItem& item, int depth, AliasTable& table, int* kind,
                  std::uint32_t* index, AliasScratch& scratch, VectorFinder& vectors) {
  std::vector<AliasTerm>& parsed = scratch.parsed;
  if (item.kind != ItemAlias || depth >= kMaxAliasDepth || !vec_ParseAliasExpression(item.text, parsed))
    return false;
  // Inner aliases add nodes of their own: this node's terms go to the table
  // once they are all known, so that they stay together.
  std::vector<AliasTable::Term>& terms = scratch.terms;
  terms.clear();
  for (const AliasTerm& t : parsed) {
    AliasTable::Term& term = terms.emplace_back(AliasTable::Term{vectors.find(t.name.view()), t.negated});
    if (term.source >= 0) {
      const int termKind = group.vectors[static_cast<std::size_t>(term.source)].isComplex ? 1 : 0;
      if (*kind >= 0 && *kind != termKind)
        return false;
      *kind = termKind;
      continue;
    }
    std::uint32_t inner = 0;
    const std::optional<NamedItem> innerItem = group.findItem(t.name);
    AliasScratch innerScratch;
    if (!innerItem || !compileAlias(group, *innerItem, depth + 1, table, kind, &inner, innerScratch, vectors))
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

} // namespace

std::vector<RawFileVariable> collectVariables(const ResultGroup& group, int reference) {
  std::vector<RawFileVariable> variables;
  variables.reserve(group.vectors.size() + group.items.size());
  if (reference >= 0)
    variables.push_back({reference, false, group.vectors[static_cast<std::size_t>(reference)].isComplex});
  for (std::size_t i = 0; i < group.vectors.size(); ++i)
    if (static_cast<int>(i) != reference && !group.hasOwnXValues(static_cast<int>(i)))
      variables.push_back({static_cast<std::int32_t>(i), false, group.vectors[i].isComplex});
  return variables;
}

bool fromBlocks(const ResultGroup& group, std::vector<RawFileVariable>& variables, AliasTable& table,
                std::vector<std::uint32_t>& aliasNodes) {
  // The vectors with x values of their own have values of their own apart
  // from the points, and no place in them.
  std::size_t rowVectors = 0;
  for (std::size_t v = 0; v < group.vectors.size(); ++v)
    rowVectors += !group.hasOwnXValues(static_cast<int>(v));
  const PointLayout* checked = nullptr;
  for (const ValueChunk& chunk : group.chunks()) {
    if (!chunk.layout) {
      if (chunk.vectorIndex >= 0 && static_cast<std::size_t>(chunk.vectorIndex) < group.vectors.size() &&
          group.hasOwnXValues(chunk.vectorIndex))
        continue;
      return false;
    }
    if (chunk.layout.get() == checked)
      continue;
    const PointLayout& layout = *chunk.layout;
    if (layout.columnCount() != rowVectors)
      return false;
    for (std::size_t v = 0; v < group.vectors.size(); ++v)
      if (const int at = layout.columnOf(v);
          !group.hasOwnXValues(static_cast<int>(v)) &&
          (at < 0 || layout.column(static_cast<std::size_t>(at)).width != (group.vectors[v].isComplex ? 2u : 1u)))
        return false;
    checked = &layout;
  }
  AliasScratch scratch;
  VectorFinder vectors(group);
  for (std::size_t i = 0; i < group.items.size(); ++i) {
    const NamedItem item = group.items[i];
    if (item.kind != ItemAlias)
      continue;
    int kind = -1;
    std::uint32_t node = 0;
    if (!compileAlias(group, item, 0, table, &kind, &node, scratch, vectors)) {
      // One that cannot be evaluated is no variable; one whose terms differ
      // in kind is written from whole vectors.
      std::vector<int> terms;
      if (vec_VectorsRead(group, item.name, terms))
        return false;
      continue;
    }
    variables.push_back({static_cast<std::int32_t>(i), true, kind == 1});
    aliasNodes.push_back(node);
  }
  return true;
}

namespace {

constexpr std::size_t kBatchBytes = std::size_t(1) << 16;

// Pieces of the file's rows gathered for one writev: the stored values are
// written from where they are kept, so only values the file computes (alias
// sums, gathered rows) pass through a buffer.
class RowPieces {
public:
  // Pieces for `descriptor` from here on; the list's memory is kept.
  void start(int descriptor) {
    descriptor_ = descriptor;
    ok_ = true;
    pieces_.clear();
  }

  bool add(const double* values, std::size_t count) {
    if (count == 0)
      return ok_;
    // Values that follow the last piece in memory (the file's computed
    // values, taken one run after another) lengthen it.
    if (!pieces_.empty()) {
      iovec& last = pieces_.back();
      if (static_cast<const char*>(last.iov_base) + last.iov_len == reinterpret_cast<const char*>(values)) {
        last.iov_len += count * sizeof(double);
        return ok_;
      }
    }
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
  int descriptor_ = -1;
  bool ok_ = true;
  std::vector<iovec> pieces_;
};

// Consecutive single-term aliases whose stored vectors lie side by side in
// the point, all negated or none (the second currents of a run of devices,
// mostly): one pass over a stretch of the point.
struct SingleTermRun {
  std::uint32_t offset; // of the first one's stored vector in the point
  std::uint32_t count;
  std::uint32_t negate; // 1: the values go out negated
};

} // namespace

struct BlockRowWriter::State {
  // Every alias one stored vector, perhaps negated (the second current of a
  // two-terminal device, mostly), in a real file: the aliases are copied in
  // runs of side-by-side stored vectors. Found at the first write.
  bool prepared = false;
  bool singleTerms = false;
  // The layout and vector count the offsets below were found for.
  std::shared_ptr<const PointLayout> layout;
  std::size_t dataCount = 0;
  std::vector<std::uint32_t> offsetOf; // per stored vector, its offset in the point
  std::vector<SingleTermRun> runs;     // the alias variables in order, with singleTerms
  bool direct = false;                 // the points are the file's data rows
  std::unique_ptr<double[]> buffer;    // the values the file computes
  std::size_t bufferValues = 0;
  std::vector<double> readBack; // the values of a block whose rows are on file
  RowPieces pieces;
};

BlockRowWriter::BlockRowWriter() : state_(std::make_unique<State>()) {}

BlockRowWriter::~BlockRowWriter() = default;

bool writeFromBlocks(int descriptor, const ResultGroup& group, std::size_t firstChunk,
                     const std::vector<RawFileVariable>& variables, const AliasTable& table,
                     const std::vector<std::uint32_t>& aliasNodes, bool complex) {
  return BlockRowWriter().write(descriptor, group, firstChunk, variables, table, aliasNodes, complex);
}

// A block laid out as the file's row goes
// out as it is, with each row's alias values beside it; else each row is
// gathered from its point. The values the file computes pass through one
// buffer of at most 64 KB, a run of whole variables at a time, however wide
// the rows. False when a write failed.
bool BlockRowWriter::write(int descriptor, const ResultGroup& group, std::size_t firstChunk,
                           const std::vector<RawFileVariable>& variables, const AliasTable& table,
                           const std::vector<std::uint32_t>& aliasNodes, bool complex) {
  State& state = *state_;
  const std::size_t step = complex ? 2 : 1;
  // The data variables come first, the aliases after them.
  const std::size_t dataCount = variables.size() - aliasNodes.size();
  const std::size_t rowWidth = variables.size() * step;
  const std::vector<ValueChunk>& chunks = group.chunks();
  std::size_t points = 0;
  for (std::size_t k = firstChunk; k < chunks.size(); ++k)
    if (chunks[k].layout)
      points += chunks[k].count;
  if (rowWidth == 0 || points == 0)
    return true;
  RowPieces& pieces = state.pieces;
  pieces.start(descriptor);
  // Small (a short run's rows, or 64 KB), so that it is seldom fresh memory.
  if (const std::size_t wanted = std::min(points * rowWidth, kBatchBytes / sizeof(double));
      wanted > state.bufferValues) {
    state.buffer = std::make_unique_for_overwrite<double[]>(wanted);
    state.bufferValues = wanted;
  }
  double* const buffer = state.buffer.get();
  const std::size_t bufferValues = state.bufferValues;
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
    return buffer + used;
  };
  const auto take = [&](const double* values, std::size_t count) {
    used += count * step;
    return pieces.add(values, count * step);
  };
  if (!state.prepared) {
    state.prepared = true;
    state.singleTerms = !complex;
    for (std::size_t a = 0; state.singleTerms && a < aliasNodes.size(); ++a)
      state.singleTerms = table.start[aliasNodes[a] + 1] - table.start[aliasNodes[a]] == 1 &&
                          table.terms[table.start[aliasNodes[a]]].source >= 0;
  }
  const bool singleTerms = state.singleTerms;
  std::vector<SingleTermRun>& runs = state.runs;
  std::vector<std::uint32_t>& offsetOf = state.offsetOf;
  for (std::size_t k = firstChunk; k < chunks.size(); ++k) {
    const ValueChunk& chunk = chunks[k];
    // Values of a vector with x values of its own go in its own plot.
    if (!chunk.layout)
      continue;
    const PointLayout& layout = *chunk.layout;
    // The pieces that point into the values read back go out before those
    // are read over.
    if (!chunk.values && !pieces.send())
      return false;
    const double* values = chunk.valuesOrRead(state.readBack);
    if (!values)
      return false;
    if (chunk.layout != state.layout || dataCount != state.dataCount) {
      state.layout = chunk.layout;
      state.dataCount = dataCount;
      offsetOf.assign(group.vectors.size(), 0);
      state.direct = layout.width() == dataCount * step;
      for (std::size_t c = 0; c < dataCount; ++c) {
        const auto v = static_cast<std::size_t>(variables[c].index);
        offsetOf[v] = layout.column(static_cast<std::size_t>(layout.columnOf(v))).offset;
        state.direct = state.direct && offsetOf[v] == c * step && (variables[c].isComplex ? 2u : 1u) == step;
      }
      runs.clear();
      for (std::size_t a = 0; singleTerms && a < aliasNodes.size(); ++a) {
        const AliasTable::Term& term = table.terms[table.start[aliasNodes[a]]];
        const std::uint32_t offset = offsetOf[static_cast<std::size_t>(term.source)];
        const std::uint32_t negate = term.negated ? 1u : 0u;
        if (!runs.empty() && runs.back().offset + runs.back().count == offset && runs.back().negate == negate)
          ++runs.back().count;
        else
          runs.push_back({offset, 1, negate});
      }
    }
    const bool direct = state.direct;
    if (direct && aliasNodes.empty()) {
      if (!pieces.add(values, chunk.count * layout.width()))
        return false;
      continue;
    }
    for (std::size_t p = 0; p < chunk.count; ++p) {
      const double* point = values + p * layout.width();
      if (direct) {
        if (!pieces.add(point, layout.width()))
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
      for (const SingleTermRun& run : runs) {
        // The same sum as aliasValue forms, of one term: negation flips the
        // sign bit, and zero plus a NaN is that NaN in either order. Two
        // values a turn.
        const std::uint64_t sign = std::uint64_t{run.negate} << 63;
        const __m128d signs = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(sign)));
        for (std::size_t a = 0, count = 0; a < run.count; a += count) {
          count = run.count - a;
          double* aliases = room(count);
          if (!aliases)
            return false;
          const double* from = point + run.offset + a;
          std::size_t k = 0;
          for (; k + 2 <= count; k += 2)
            _mm_storeu_pd(aliases + k, _mm_add_pd(_mm_setzero_pd(), _mm_xor_pd(_mm_loadu_pd(from + k), signs)));
          for (; k < count; ++k)
            aliases[k] = 0.0 + std::bit_cast<double>(std::bit_cast<std::uint64_t>(from[k]) ^ sign);
          if (!take(aliases, count))
            return false;
        }
      }
      for (std::size_t a = 0, count = 0; !singleTerms && a < aliasNodes.size(); a += count) {
        count = aliasNodes.size() - a;
        double* aliases = room(count);
        if (!aliases)
          return false;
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
