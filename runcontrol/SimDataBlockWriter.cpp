// Packing a stream's values into blocks for the result sink.
#include "runcontrol/SimDataBlockWriter.h"

#include "runcontrol/NewSimData.h"
#include "analysis/AnalysisOutput.h"

SimDataBlockWriter::SimDataBlockWriter(YRef<NewSimData> sink, int vectorIndex, std::size_t blockValues,
                                       std::size_t firstBlockValues)
    : sink_(std::move(sink)), vectorIndex_(vectorIndex), blockValues_(blockValues > 0 ? blockValues : 1),
      limit_(firstBlockValues > 0 && firstBlockValues < blockValues_ ? firstBlockValues : blockValues_) {
  block_.reserve(blockValues_);
}

SimDataBlockWriter::~SimDataBlockWriter() = default;

void SimDataBlockWriter::handBlock() {
  if (block_.empty())
    return;
  if (sink_->addBlock(vectorIndex_, block_.data(), block_.size()) != SIMDATA_OK)
    throw SimDataBufferException("The result sink did not accept a block of data");
  block_.clear();
  limit_ = blockValues_;
}

void SimDataBlockWriter::addValue(double value) {
  if (released_)
    return;
  block_.push_back(value);
  if (block_.size() >= limit_)
    handBlock();
}

void SimDataBlockWriter::addItem(double re, double im) {
  if (released_)
    return;
  block_.push_back(re);
  block_.push_back(im);
  if (block_.size() >= limit_)
    handBlock();
}

void SimDataBlockWriter::flush() { handBlock(); }

void SimDataBlockWriter::endSegment() {
  handBlock();
  sink_->endSegment(vectorIndex_);
}

void SimDataBlockWriter::release() {
  if (released_)
    return;
  handBlock();
  released_ = true;
}
