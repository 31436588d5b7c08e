// The writer of a stream of values into shared blocks: how values and items
// fill a block, when blocks are handed over and taken, what the receiver is
// told, and when writing fails.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/job/AnalysisOutput.h"
#include "platform/support/SharedBlockPool.h"
#include "runcontrol/NewSimData.h"
#include "runcontrol/SharedBlockWriter.h"

namespace shared_block_writer_test {

// Takes the blocks as a front end would: copies the values out and frees
// the block; records every call. Answers `code` to block registrations.
class Receiver : public SharedBlockReceiver {
public:
  explicit Receiver(SharedBlockPool& pool) : pool(pool) {}
  int addSharedBlock(int vectorIndex, std::int64_t blockId, std::int64_t byteCount) override {
    blocks.push_back(byteCount);
    EXPECT_EQ(vectorIndex, 7);
    EXPECT_EQ(pool.state(static_cast<long>(blockId)), SharedBlockPool::kFilled);
    const auto* data = reinterpret_cast<const double*>(pool.data(static_cast<long>(blockId)));
    values.insert(values.end(), data, data + byteCount / 8);
    if (freeBlocks)
      pool.release(static_cast<long>(blockId));
    return code;
  }
  int notifyCallback(int, std::int64_t position) override {
    segmentEnds.push_back(position);
    return SIMDATA_OK;
  }
  int shrinkVector(int) override {
    ++shrinks;
    return SIMDATA_OK;
  }
  bool waitForFreeBlock() override { return ++waits < 3; }

  SharedBlockPool& pool;
  std::vector<std::int64_t> blocks; // bytes of each block handed over
  std::vector<double> values;
  std::vector<std::int64_t> segmentEnds;
  int shrinks = 0;
  int waits = 0;
  int code = SIMDATA_OK;
  bool freeBlocks = true;
};

struct Stream {
  Stream(std::size_t blockBytes, std::int32_t firstBlockLimit = 0, std::size_t blocks = 4)
      : pool(blocks, blockBytes), receiver(pool), handler(receiver, pool, 7), writer(&handler, firstBlockLimit) {}
  void add(int from, int to) {
    for (int k = from; k <= to; ++k)
      writer.addValue(k);
  }
  SharedBlockPool pool;
  Receiver receiver;
  SharedBlockWriteDataHandler handler;
  SharedBlockWriter writer;
};

std::vector<double> count(int from, int to) {
  std::vector<double> values;
  for (int k = from; k <= to; ++k)
    values.push_back(k);
  return values;
}

TEST(SharedBlockWriter, BlocksHoldWholeGroupsOfFourValues) {
  struct Case {
    const char* name;
    std::size_t blockBytes;
    std::int32_t firstBlockLimit;
    int values;
    std::vector<std::int64_t> blocks; // handed over, the last by release
  };
  const Case cases[] = {
      // Three groups fit 100 bytes; the fourth goes to the next block.
      {"three groups in 100 bytes", 100, 0, 16, {96, 32}},
      // Values that do not fill a group are written whole on release.
      {"a part group", 100, 0, 13, {96, 8}},
      {"first block limited", 512, 40, 70, {32, 512, 16}},
      {"limit of the block size", 512, 512, 70, {512, 48}},
      {"no limit", 512, 0, 64, {512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.blockBytes, c.firstBlockLimit);
    s.add(1, c.values);
    s.writer.release();
    EXPECT_EQ(s.receiver.blocks, c.blocks);
    EXPECT_EQ(s.receiver.values, count(1, c.values));
    EXPECT_EQ(s.receiver.shrinks, 1);
    EXPECT_EQ(s.handler.totalBytes(), 8 * c.values);
  }
}

TEST(SharedBlockWriter, SegmentEndsFollowTheValuesWrittenAndKeepTheBlock) {
  Stream s(512);
  s.add(1, 3);
  s.writer.endSegment();
  EXPECT_EQ(s.receiver.segmentEnds, std::vector<std::int64_t>{24});
  EXPECT_TRUE(s.receiver.blocks.empty());
  s.add(4, 9);
  s.writer.endSegment();
  EXPECT_EQ(s.receiver.segmentEnds, (std::vector<std::int64_t>{24, 72}));
  // A flush hands the block over; flushing again with nothing written does nothing.
  s.writer.flush();
  s.writer.flush();
  EXPECT_EQ(s.receiver.blocks, std::vector<std::int64_t>{72});
  s.add(10, 10);
  s.writer.release();
  // After the release a value takes a fresh block.
  s.add(11, 12);
  s.writer.release();
  EXPECT_EQ(s.receiver.blocks, (std::vector<std::int64_t>{72, 8, 16}));
  EXPECT_EQ(s.receiver.values, count(1, 12));
  EXPECT_EQ(s.receiver.shrinks, 2);
}

TEST(SharedBlockWriter, ItemsAreWrittenWholeBetweenBlocks) {
  Stream s(40);
  for (int k = 0; k < 5; ++k) {
    const double item[2] = {1.0 + k, -1.0 - k};
    s.writer.addItem(item);
  }
  s.writer.release();
  EXPECT_EQ(s.receiver.blocks, (std::vector<std::int64_t>{32, 32, 16}));
  EXPECT_EQ(s.receiver.values, (std::vector<double>{1, -1, 2, -2, 3, -3, 4, -4, 5, -5}));
}

TEST(SharedBlockWriter, WritingFailsWhenNoBlockCanBeHad) {
  {
    SCOPED_TRACE("blocks smaller than a group");
    Stream s(24);
    EXPECT_THROW(s.writer.addValue(1.0), SimDataBufferException);
  }
  {
    SCOPED_TRACE("a receiver that refuses a block");
    Stream s(32);
    s.receiver.code = SIMDATA_WRITE_FAILED;
    s.add(1, 5);
    EXPECT_THROW(s.add(6, 6), SimDataBufferException);
  }
  {
    SCOPED_TRACE("a remote receiver that does not answer is still written to");
    Stream s(32);
    s.receiver.code = SIMDATA_NO_REPLY;
    s.add(1, 12);
    s.writer.release();
    EXPECT_EQ(s.receiver.values, count(1, 12));
  }
  {
    SCOPED_TRACE("a receiver that frees no block, then goes");
    Stream s(32, 0, 2);
    s.receiver.freeBlocks = false;
    s.add(1, 8);
    EXPECT_THROW(s.add(9, 12), SimDataBufferException);
    EXPECT_EQ(s.handler.waitCount(), 3);
  }
}

} // namespace shared_block_writer_test
