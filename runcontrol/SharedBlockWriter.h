// Writing a stream of result values into the blocks of a shared pool: the
// writer packs values into the block it holds; a full block goes, through
// the stream's handler, to the receiver of the blocks (which reads the values
// straight out of shared memory), and a fresh block is taken from the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class SharedBlockPool;

// Whoever takes the filled blocks of the writers: every call answers a
// result sink code (0 taken; 21 no answer from a remote receiver).
class SharedBlockReceiver {
public:
  virtual ~SharedBlockReceiver() = default;
  // A filled block of the vector's values, `byteCount` bytes of it used.
  virtual int addSharedBlock(int vectorIndex, std::int64_t blockId, std::int64_t byteCount) = 0;
  // The vector's current segment ends at byte `position` of its current block.
  virtual int notifyCallback(int vectorIndex, std::int64_t position) = 0;
  // The vector receives no more data.
  virtual int shrinkVector(int vectorIndex) = 0;
  // Called while the pool has no free block, so that the receiver can take
  // and free blocks; false when it never will (it has gone).
  virtual bool waitForFreeBlock() = 0;
};

// Hands the blocks of one stream to the receiver and takes fresh ones.
class SharedBlockWriteDataHandler {
public:
  SharedBlockWriteDataHandler(SharedBlockReceiver& receiver, SharedBlockPool& pool, int vectorIndex)
      : receiver_(&receiver), pool_(&pool), vectorIndex_(vectorIndex) {}

  // Hands over the block held, `bytesUsed` of it filled, and gets the next
  // one into `block` and its size into `size`; false when the receiver
  // refused the block (block null, size 0), or no block can be had.
  bool nextBlock(unsigned char** block, std::int32_t* size, std::int32_t bytesUsed);
  // Hands over the last block and closes the stream.
  void finish(std::int32_t bytesUsed);
  // The stream's segment ends at `position` of the block held.
  bool endSegment(std::int64_t position);

  std::int64_t totalBytes() const { return totalBytes_; }
  std::int32_t waitCount() const { return waits_; }

private:
  SharedBlockReceiver* receiver_;
  SharedBlockPool* pool_;
  int vectorIndex_;
  long blockId_ = -1; // the block being filled
  std::int32_t waits_ = 0;
  std::int64_t totalBytes_ = 0;
};

// One stream's writer: real values are staged four at a time in the
// writer's own cache line and copied into shared memory as one 32-byte
// group; 16-byte items (complex values) go straight in. Throws
// SimDataBufferException when no block can be had.
class alignas(64) SharedBlockWriter {
public:
  // `firstBlockLimit` bounds the first block's capacity (0 for none).
  explicit SharedBlockWriter(SharedBlockWriteDataHandler* handler, std::int32_t firstBlockLimit = 0)
      : handler_(handler), firstBlockLimit_(firstBlockLimit) {}

  void addValue(double value) {
    if (used_ + 32 > capacity_) [[unlikely]]
      return addValueToNewBlock(value);
    if (stagedCount_ == 4)
      writeGroup();
    staged_[stagedCount_++] = value;
  }
  void addItem(const double item[2]);
  // Writes the staged values and marks the end of the segment after them.
  void endSegment();
  // Writes the staged values and hands a block that holds anything over.
  void flush();
  // Writes the staged values and hands the last block over; a later value
  // takes a fresh block.
  void release();

private:
  void addValueToNewBlock(double value);
  void writeGroup() {
    std::memcpy(block_ + used_, staged_, 32);
    used_ += 32;
    stagedCount_ = 0;
  }
  void takeBlock();
  void drain();

  double staged_[4] = {};
  SharedBlockWriteDataHandler* handler_;
  unsigned char* block_ = nullptr;
  std::int32_t used_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t firstBlockLimit_;
  std::int16_t stagedCount_ = 0;
};
