// Collecting whole points into blocks for the result sink.
#include "runcontrol/SimDataBlockWriter.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "analysis/job/AnalysisOutput.h"

namespace {

// A block that holds this many values is handed to a sink that keeps blocks
// even when it is less than half full: a copy would touch as many fresh
// pages as the values fill.
constexpr std::size_t kAdoptValues = std::size_t(1) << 17;

constexpr std::uintptr_t kHugePage = std::uintptr_t(1) << 21;

// A block of `values` values whose 2 MB pages past its first two megabytes
// may be huge pages: a group of many points then takes a page fault per 2 MB
// instead of per 4 KB, while a group that fills less than 2 MB of its block
// never clears a whole huge page.
std::unique_ptr<double[]> newBlock(std::size_t values) {
  auto block = std::make_unique_for_overwrite<double[]>(values);
  const auto start = reinterpret_cast<std::uintptr_t>(block.get());
  const auto first = (start + 2 * kHugePage - 1) & ~(kHugePage - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(block.get() + values) & ~(kHugePage - 1);
  if (first < last)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  return block;
}

} // namespace

SimDataBlockWriter::SimDataBlockWriter(YRef<NewSimData> sink, std::vector<PointColumn> columns,
                                       std::size_t blockValues)
    : sink_(std::move(sink)), columns_(std::move(columns)) {
  for (const PointColumn& column : columns_)
    width_ = std::max<std::size_t>(width_, column.offset + column.width);
  capacity_ = width_ > 0 && blockValues > width_ ? blockValues / width_ : 1;
  handAt_ = capacity_;
  block_ = newBlock(capacity_ * width_);
  sink_->bindPointColumns(columns_.data(), columns_.size(), width_);
}

SimDataBlockWriter::~SimDataBlockWriter() { sink_->unbindPointColumns(columns_.data()); }

double* SimDataBlockWriter::takeBlock() {
  block_ = sink_->reuseBlock(capacity_ * width_);
  if (!block_)
    block_ = newBlock(capacity_ * width_);
  return block_.get();
}

void SimDataBlockWriter::staggerFirstBlock(int processCount, int processIndex) {
  if (processCount <= 1 || processIndex < 0 || processIndex + 1 >= processCount)
    return;
  const std::size_t part = capacity_ * static_cast<std::size_t>(processIndex + 1) / static_cast<std::size_t>(processCount);
  handAt_ = std::max<std::size_t>(part, 1);
}

void SimDataBlockWriter::commitPoint() {
  if (++points_ >= handAt_)
    handPoints(false);
}

void SimDataBlockWriter::flush() { handPoints(true); }

void SimDataBlockWriter::finish() {
  handPoints(false);
  block_.reset();
}

void SimDataBlockWriter::handPoints(bool keepPartialPoint) {
  if (points_ == 0)
    return;
  handAt_ = capacity_;
  // Only a block that is not full has a point being written after its points.
  keepPartialPoint = keepPartialPoint && points_ < capacity_;
  int rc = SIMDATA_OK;
  if (partlyHanded_) {
    std::vector<std::size_t> all(columns_.size());
    std::iota(all.begin(), all.end(), std::size_t(0));
    rc = handPending(all);
    std::fill(handed_.begin(), handed_.end(), 0);
    partlyHanded_ = false;
  } else if ((2 * points_ >= capacity_ || points_ * width_ >= kAdoptValues) && sink_->adoptsPointBlocks()) {
    // A block at least half full, or holding a megabyte, goes to the sink as
    // it is (a copy would touch as much fresh memory as the points fill).
    // A point being written starts a new block; otherwise the next point
    // takes one, so that a group's last block is followed by none.
    auto full = std::move(block_);
    const std::size_t count = std::exchange(points_, 0);
    if (keepPartialPoint)
      std::copy(full.get() + count * width_, full.get() + (count + 1) * width_, takeBlock());
    rc = sink_->adoptPoints(std::move(full), count, width_, columns_.data(), columns_.size());
  } else {
    rc = sink_->addPoints(block_.get(), points_, width_, columns_.data(), columns_.size());
  }
  // The point being written moves to the front of the emptied block.
  if (points_ > 0) {
    if (keepPartialPoint)
      std::copy(block_.get() + points_ * width_, block_.get() + (points_ + 1) * width_, block_.get());
    points_ = 0;
  }
  if (rc != SIMDATA_OK)
    throw SimDataBufferException("The result sink did not accept a block of data");
}

void SimDataBlockWriter::flushColumns(const std::vector<std::size_t>& positions) {
  if (handed_.empty())
    handed_.assign(columns_.size(), 0);
  partlyHanded_ = true;
  if (handPending(positions) != SIMDATA_OK)
    throw SimDataBufferException("The result sink did not accept a block of data");
}

int SimDataBlockWriter::handPending(const std::vector<std::size_t>& positions) {
  int rc = SIMDATA_OK;
  std::vector<char> taken(positions.size(), 0);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (taken[k] || positions[k] >= columns_.size())
      continue;
    const std::size_t from = handed_[positions[k]];
    group_.clear();
    for (std::size_t j = k; j < positions.size(); ++j) {
      if (taken[j] || positions[j] >= columns_.size() || handed_[positions[j]] != from)
        continue;
      taken[j] = 1;
      group_.push_back(columns_[positions[j]]);
      handed_[positions[j]] = points_;
    }
    if (from < points_ && rc == SIMDATA_OK)
      rc = sink_->addPoints(block_.get() + from * width_, points_ - from, width_, group_.data(), group_.size());
  }
  return rc;
}
