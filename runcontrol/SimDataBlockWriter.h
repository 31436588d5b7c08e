// The writer of a result group's points: every point's values are written
// into one row of a block shared by all vectors, and only full blocks (or
// flushes) reach the result sink, in one call per block, so no value costs
// a call or an allocation. The writer owns its block; it never waits for one.
// A sink that keeps blocks as they are takes each block at least half full,
// or holding a megabyte, whole, and the writer goes on in a new one, or in
// the memory of an earlier block that the sink gives back once it is done
// with it (a sink that writes blocks to the data file as they come).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "runcontrol/NewSimData.h"
#include "platform/support/YRef.h"

class SimDataBlockWriter {
public:
  // The columns lay out a point (their widths end to end); a block holds
  // as many points as fit in `blockValues` values, at least one.
  // The columns stay bound in the sink while the writer lives.
  SimDataBlockWriter(YRef<NewSimData> sink, std::vector<PointColumn> columns, std::size_t blockValues);
  ~SimDataBlockWriter();
  SimDataBlockWriter(const SimDataBlockWriter&) = delete;
  SimDataBlockWriter& operator=(const SimDataBlockWriter&) = delete;

  // The values of the point being written, `pointWidth()` of them.
  double* point() {
    if (!block_) [[unlikely]]
      return takeBlock();
    return block_.get() + points_ * width_;
  }
  std::size_t pointWidth() const { return width_; }
  // Of `processCount` simulator processes that write at the same time, the
  // one of index `processIndex` hands its first block on once that part of
  // it is full, (index + 1) / count, so that they do not all hand theirs at
  // once; one process, or an index past the last, fills it whole.
  void staggerFirstBlock(int processCount, int processIndex);
  // The point is complete; a full block goes to the sink. May throw
  // SimDataBufferException when the sink refuses a block.
  void commitPoint();
  // Hands the complete points so far to the sink; the point being written
  // stays.
  void flush();
  // Hands the complete points so far to the sink and lets the block go: the
  // group has ended, so a point being written is dropped.
  void finish();
  // Hands the complete points of the columns at these positions (in the
  // order the columns were given) that they have not handed yet, so that a
  // viewer sees them now; the other columns keep theirs for later.
  void flushColumns(const std::vector<std::size_t>& positions);

private:
  // A block the sink gives back, or a new one, the writer's; its first point.
  double* takeBlock();
  // Hands the complete points to the sink; with `keepPartialPoint` the
  // values of the point being written stay with the writer.
  void handPoints(bool keepPartialPoint);
  // Hands each column's complete points from the first it has not handed;
  // columns handed up to the same point go together. The sink's code.
  int handPending(const std::vector<std::size_t>& positions);

  YRef<NewSimData> sink_;
  const std::vector<PointColumn> columns_;
  std::size_t width_ = 0;
  std::size_t capacity_ = 1; // points per block
  std::size_t points_ = 0;   // complete points in the block
  std::size_t handAt_ = 1;   // points at which the block is handed on: its capacity, but for a first block
  // Room for a full block, allocated once, or once per block a sink takes
  // and does not give back (then when the next point is written: a group
  // that ends with a full block allocates no other). A full block is handed on at once, so the
  // point after it never needs a row of its own. Rows are not cleared: a
  // point is handed on only when every column of it was written, so each row
  // is touched once, by its values, and a group of a point or two touches
  // only those rows.
  std::unique_ptr<double[]> block_;
  // Per column: the points of the block handed already; made by the first
  // partial flush, empty until then.
  std::vector<std::size_t> handed_;
  bool partlyHanded_ = false;
  std::vector<PointColumn> group_;
};
