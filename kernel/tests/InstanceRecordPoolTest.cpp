// Pooled instance records: alignment, zero fill, reuse of released blocks and
// the side record built in the same block.
#include "kernel/device/InstanceRecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "kernel/CktSymbolTable.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/tests/TestCircuit.h"

namespace instance_record_pool_test {

bool allZero(const void* block, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    if (p[i])
      return false;
  return true;
}

TEST(InstanceRecordPool, BlocksAreAlignedZeroedDistinctAndReusedBySize) {
  InstanceRecordPool pool(nullptr);
  // Enough blocks to fill several chunks, sizes on both sides of a block step,
  // and one larger than any chunk.
  const std::size_t sizes[] = {1, 16, 17, 320, 3000, std::size_t{5} << 20};
  std::vector<std::pair<char*, std::size_t>> blocks;
  for (int round = 0; round < 400; ++round)
    for (std::size_t size : sizes) {
      if (size > 4096 && round > 0)
        continue;
      auto* block = static_cast<char*>(pool.allocate(size));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % InstanceRecordPool::kAlign, 0u);
      EXPECT_TRUE(allZero(block, InstanceRecordPool::blockBytes(size)));
      std::memset(block, 0xA5, InstanceRecordPool::blockBytes(size));
      blocks.emplace_back(block, size);
    }
  std::set<std::pair<char*, char*>> spans;
  for (const auto& [block, size] : blocks)
    spans.emplace(block, block + InstanceRecordPool::blockBytes(size));
  for (auto it = spans.begin(), next = std::next(it); next != spans.end(); ++it, ++next)
    EXPECT_LE(it->second, next->first) << "blocks overlap";

  // A released block comes back, zero-filled, for the next block of its size only.
  char* released = blocks[3].first;
  pool.release(released, 320);
  EXPECT_NE(pool.allocate(17), released);
  char* again = static_cast<char*>(pool.allocate(305));
  EXPECT_EQ(again, released);
  EXPECT_TRUE(allZero(again, InstanceRecordPool::blockBytes(320)));
}

TEST(InstanceRecordPool, CircuitRecordsCarryTheirSideRecordAndAreReused) {
  TestCircuit c;
  const std::size_t size = sizeof(DEVinstance) + 200;
  DEVinstance* first = DEVinstance::create(c, nullptr, CKTinternName(c, "R1"), size);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->ext, nullptr);
  EXPECT_EQ(first->ext->circuit, static_cast<Circuit*>(c));
  EXPECT_EQ(first->multiplier, 1.0);
  EXPECT_TRUE(allZero(reinterpret_cast<char*>(first) + sizeof(DEVinstance), 200));
  // The side record lies after the device's fields, inside the same block.
  const auto* base = reinterpret_cast<const char*>(first);
  const auto* side = reinterpret_cast<const char*>(first->ext);
  EXPECT_GE(side, base + size);
  EXPECT_LE(side + sizeof(DEVinstanceExt), base + first->ext->pooledBytes);
  first->ext->allocateGivenFlags(4);
  first->ext->givenFlags[3] = 1;

  DEVinstance::destroy(first);
  DEVinstance* second = DEVinstance::create(c, nullptr, CKTinternName(c, "R2"), size);
  EXPECT_EQ(second, first) << "the released block is taken again";
  EXPECT_EQ(second->name, CKTinternName(c, "R2"));
  EXPECT_EQ(second->ext->givenFlags, nullptr);
  EXPECT_EQ(second->ext->strictGiven, 0);
  DEVinstance::destroy(second);
}

} // namespace instance_record_pool_test
