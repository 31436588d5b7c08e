// The rows of a group's data file: its variables in file order, the alias
// vectors compiled to sums over a point's values, and the rows written from
// the group's blocks of points. Shared by the writer of the whole file and
// the writer that sends rows while the run goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ResultGroup;

// A variable of the file: stored vector `index`, or with `alias` the alias
// item `index`. Its name, type and values stay where the group keeps them;
// a group may have millions of variables, so the record is small.
struct RawFileVariable {
  std::int32_t index;
  bool alias;
  bool isComplex;

  bool operator==(const RawFileVariable&) const = default;
};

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

// The variables in file order: the reference first, then the data vectors
// in order, then the alias vectors that can be evaluated. Vectors with x
// values of their own are not rows of the group's points: they follow in
// plots of their own.
std::vector<RawFileVariable> collectVariables(const ResultGroup& group, int reference);
// The file's rows are written from the blocks of points when every block
// holds every vector once, at its width, but for the vectors with x values
// of their own, which have blocks of their own: then point p of every other
// vector is row p. Alias vectors are compiled for that; `aliasNodes` gets one node per
// alias variable. False when the group must be written from whole vectors.
bool fromBlocks(const ResultGroup& group, std::vector<RawFileVariable>& variables, AliasTable& table,
                std::vector<std::uint32_t>& aliasNodes);
// Writes the rows of the group's blocks of points from `firstChunk` on to
// the descriptor, at its position; blocks whose rows are on file are read
// back. False when a write or a read failed.
bool writeFromBlocks(int descriptor, const ResultGroup& group, std::size_t firstChunk,
                     const std::vector<RawFileVariable>& variables, const AliasTable& table,
                     const std::vector<std::uint32_t>& aliasNodes, bool complex);

// writeFromBlocks for the blocks of one file as they come, given the same
// variables, aliases and kind at every call: where the variables lie in the
// points of a layout is found once for all the blocks that share it, and the
// buffers are kept, so that a block costs its rows, not its columns.
class BlockRowWriter {
public:
  BlockRowWriter();
  ~BlockRowWriter();
  BlockRowWriter(const BlockRowWriter&) = delete;
  BlockRowWriter& operator=(const BlockRowWriter&) = delete;

  bool write(int descriptor, const ResultGroup& group, std::size_t firstChunk,
             const std::vector<RawFileVariable>& variables, const AliasTable& table,
             const std::vector<std::uint32_t>& aliasNodes, bool complex);

private:
  struct State;
  std::unique_ptr<State> state_;
};
