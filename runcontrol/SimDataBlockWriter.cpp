// Collecting whole points into blocks for the result sink.
#include "runcontrol/SimDataBlockWriter.h"

#include <algorithm>

#include "analysis/AnalysisOutput.h"

SimDataBlockWriter::SimDataBlockWriter(YRef<NewSimData> sink, std::vector<PointColumn> columns,
                                       std::size_t blockValues)
    : sink_(std::move(sink)), columns_(std::move(columns)) {
  for (const PointColumn& column : columns_)
    width_ = std::max<std::size_t>(width_, column.offset + column.width);
  capacity_ = width_ > 0 && blockValues > width_ ? blockValues / width_ : 1;
  block_ = std::make_unique_for_overwrite<double[]>((capacity_ + 1) * width_);
  std::fill_n(block_.get(), width_, 0.0);
  rowsZeroed_ = 1;
}

void SimDataBlockWriter::commitPoint() {
  if (++points_ >= rowsZeroed_) {
    std::fill_n(point(), width_, 0.0);
    rowsZeroed_ = points_ + 1;
  }
  if (points_ >= capacity_)
    flush();
}

void SimDataBlockWriter::flush() {
  if (points_ == 0)
    return;
  const int rc = sink_->addPoints(block_.get(), points_, width_, columns_.data(), columns_.size());
  // The point being written moves to the front of the emptied block.
  std::copy(point(), point() + width_, block_.get());
  points_ = 0;
  if (rc != SIMDATA_OK)
    throw SimDataBufferException("The result sink did not accept a block of data");
}
