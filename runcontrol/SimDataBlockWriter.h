// The writer of one output stream: values are packed into a block and only
// full blocks (or flushes) reach the result sink, so no value costs a call
// into the sink. The writer owns its block; it never waits for one.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/kelvar/YRef.h"

class NewSimData;

class SimDataBlockWriter {
public:
  // `blockValues` values per block; a first block of `firstBlockValues`
  // (0: a whole block) staggers streams of parallel runs.
  SimDataBlockWriter(YRef<NewSimData> sink, int vectorIndex, std::size_t blockValues,
                     std::size_t firstBlockValues);
  ~SimDataBlockWriter();
  SimDataBlockWriter(const SimDataBlockWriter&) = delete;
  SimDataBlockWriter& operator=(const SimDataBlockWriter&) = delete;

  // May throw SimDataBufferException when the sink refuses a block.
  void addValue(double value);
  void addItem(double re, double im);
  // Hands the values staged so far to the sink.
  void flush();
  // Flushes and ends the stream's current segment.
  void endSegment();
  // Flushes the last values; the writer takes no more.
  void release();

private:
  void handBlock();

  YRef<NewSimData> sink_;
  int vectorIndex_;
  std::size_t blockValues_;
  std::size_t limit_;
  std::vector<double> block_;
  bool released_ = false;
};
