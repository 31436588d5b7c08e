// A group's data file written while its run goes on: each block of points
// the group takes goes to the file as rows at once and the group keeps only
// where they are, so a run holds a block of points, not all of them. The
// header, whose point count is known only at the end, is written then into
// the room left for it. The room fits the count the points so far expect
// (at least the points taken; for a sweep of a linear x range, the points up
// to its stop at the pace so far), looked at every 256 KB of points whatever
// the blocks' size: when they expect a count of another length, the rows
// after go to a file with that room (the stream's file that has it, or a new
// one), each row at its place behind the room. At the end the rows of the
// other files are copied into the places left for them in the file whose
// room fits the header, or, when none does, every row goes to a new file
// behind it: no row is copied more than once, however often the guess
// changed. The values of vectors with x values of their own (digital nodes)
// come in chunks of their own among the blocks: they stay with the group,
// few as they are, and their plots follow the rows once the group completes.
// A group whose blocks do not all lay out the file's row, or that gets
// values of a vector of the rows alone, is written whole at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/results/RawRows.h"

class RawRowStream;
class PointLayout;
struct ResultGroup;

// Rows [first, end) of the group, in a file of its stream.
struct StreamRows {
  std::shared_ptr<RawRowStream> file;
  std::size_t first = 0;
  std::size_t end = 0;
};

// The state of a group's stream: the files, the variables its rows were
// written for, and how many of the group's chunks it has looked at.
struct GroupRowStream {
  // The rows written so far, in order; the next go to the last one's file.
  std::vector<StreamRows> runs;
  std::vector<RawFileVariable> variables;
  AliasTable table;
  std::vector<std::uint32_t> aliasNodes;
  BlockRowWriter rows; // writes each block's rows
  int reference = -1;  // the group's reference vector
  // The group's vectors and items when the stream opened: while they are
  // the same, so are the file's variables.
  std::size_t vectorCount = 0;
  std::size_t itemCount = 0;
  bool complex = false;
  std::shared_ptr<const PointLayout> sourceLayout; // the blocks' layout that the rows are written from
  std::shared_ptr<const PointLayout> fileLayout;   // the same columns in the file's row
  // The header's bytes but the digits of its point count: while the group
  // keeps its vectors, items and steps, the header for n points has these
  // and the digits of n.
  std::uint64_t headerBytes = 0;
  // The bytes of the header's variable lines, the same while its variables are.
  std::uint64_t variableLineBytes = 0;
  // The room is fitted every `refitPoints` points; next at `nextRefit`.
  std::size_t refitPoints = 1;
  std::size_t nextRefit = 1;
  // The group's chunks looked at: the blocks sent, and the values of vectors
  // with x values of their own among them.
  std::size_t chunksSeen = 0;
  bool closed = false; // no more rows go to the file
};

// Sends the group's newest block to its data file when the group is
// written as it goes (the first block decides), and lets its values go.
void vec_StreamNewestBlock(ResultGroup& group);
// Completes the group's data file from its stream and puts it at the
// group's path; false when the group was not streamed whole, so that the
// file is to be written from the group.
bool vec_CompleteRowStream(ResultGroup& group);
