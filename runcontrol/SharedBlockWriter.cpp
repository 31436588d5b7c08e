// Streams of result values in shared blocks.
#include "runcontrol/SharedBlockWriter.h"

#include <chrono>
#include <cstring>

#include "analysis/job/AnalysisOutput.h"
#include "platform/support/SharedBlockPool.h"
#include "runcontrol/NewSimData.h"

namespace {

// A receiver that frees no block for this long has stopped taking them.
constexpr auto kFreeBlockTimeout = std::chrono::seconds(30);

} // namespace

// The first call holds no block (blockId_ is -1) and only takes one. Later calls hand over the
// held block before asking for another, so the receiver can free it while this stream waits.
bool SharedBlockWriteDataHandler::nextBlock(unsigned char** block, std::int32_t* size, std::int32_t bytesUsed) {
  if (!pool_->valid())
    return false;
  if (blockId_ != -1) {
    pool_->markFilled(blockId_);
    const int rc = receiver_->addSharedBlock(vectorIndex_, blockId_, bytesUsed);
    // Cleared before the code is tested, so that a refused block is not handed over a second time
    // by finish().
    blockId_ = -1;
    // A remote receiver that did not answer in time still gets the blocks.
    if (rc != SIMDATA_OK && rc != SIMDATA_NO_REPLY) {
      *block = nullptr;
      *size = 0;
      return false;
    }
    totalBytes_ += bytesUsed;
  }
  // The clock is read only once the pool has run dry, and the 30 seconds count from the first
  // failed try. The limit is checked between waits, so one long wait can overrun it.
  std::chrono::steady_clock::time_point deadline{};
  while ((blockId_ = pool_->alloc()) < 0) {
    const auto now = std::chrono::steady_clock::now();
    if (deadline == std::chrono::steady_clock::time_point{})
      deadline = now + kFreeBlockTimeout;
    ++waits_;
    if (now >= deadline || !receiver_->waitForFreeBlock())
      return false;
  }
  *block = pool_->data(blockId_);
  *size = static_cast<std::int32_t>(pool_->blockBytes());
  return true;
}

void SharedBlockWriteDataHandler::finish(std::int32_t bytesUsed) {
  if (!pool_->valid() || blockId_ == -1)
    return;
  pool_->markFilled(blockId_);
  if (receiver_->addSharedBlock(vectorIndex_, blockId_, bytesUsed) == SIMDATA_OK)
    totalBytes_ += bytesUsed;
  // Follows the last block, since the receiver gets no data for the vector after this call.
  receiver_->shrinkVector(vectorIndex_);
  blockId_ = -1;
}

bool SharedBlockWriteDataHandler::endSegment(std::int64_t position) {
  return receiver_->notifyCallback(vectorIndex_, position) == SIMDATA_OK;
}

void SharedBlockWriter::takeBlock() {
  std::int32_t size = capacity_;
  if (!handler_->nextBlock(&block_, &size, used_))
    throw SimDataBufferException("No block of shared memory for the result data");
  used_ = 0;
  // The limit shortens only the first block: with a limit of 256 and blocks of 4096 bytes, the
  // first is handed over after 256 bytes and the next ones use all 4096.
  capacity_ = firstBlockLimit_ >= 1 && firstBlockLimit_ < size ? firstBlockLimit_ : size;
  firstBlockLimit_ = 0;
}

// Staged values stay staged across the change of block and land at the start of the new one. The
// check for 32 bytes guarantees that addValue() finds room and does not come back here.
void SharedBlockWriter::addValueToNewBlock(double value) {
  takeBlock();
  if (capacity_ < 32)
    throw SimDataBufferException("The shared blocks are too small for the result data");
  addValue(value);
}

// Does not write staged reals first, so a stream that mixed reals and items would lose their
// order.
void SharedBlockWriter::addItem(const double item[2]) {
  while (used_ + 16 > capacity_) {
    takeBlock();
    if (capacity_ < 16)
      throw SimDataBufferException("The shared blocks are too small for the result data");
  }
  std::memcpy(block_ + used_, item, 16);
  used_ += 16;
}

// Writes a group of fewer than four values too: three staged values take 24 bytes, so used_ need
// not be a multiple of 32 afterwards.
void SharedBlockWriter::drain() {
  if (stagedCount_ == 0)
    return;
  const std::int32_t bytes = 8 * stagedCount_;
  if (used_ + bytes > capacity_)
    takeBlock();
  std::memcpy(block_ + used_, staged_, static_cast<std::size_t>(bytes));
  used_ += bytes;
  stagedCount_ = 0;
}

void SharedBlockWriter::endSegment() {
  // Must come first, so that the position counts the staged values: after five values, 32 bytes
  // are written and one value is staged, and the segment ends at byte 40.
  drain();
  handler_->endSegment(used_);
}

void SharedBlockWriter::flush() {
  drain();
  if (used_ > 0)
    takeBlock();
}

void SharedBlockWriter::release() {
  drain();
  handler_->finish(used_);
  used_ = 0;
  block_ = nullptr;
  // With no capacity, the next value or item fails its room check and takes a fresh block.
  capacity_ = 0;
}
