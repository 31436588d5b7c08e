// State vectors, aligned work blocks and the reservation of device states.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/StateAlloc.h"
#include "devices/DeviceDatabase.h"
#include "platform/support/CacheLineSize.h"

namespace {

// Checks how a circuit's state vectors and aligned work blocks are sized, cleared and tracked. Two
// plain tests pass numbers to the offset and size-hint functions; the others use this fixture,
// which gives each test its own circuit. Those tests reserve or resize storage through the
// circuit, then read back its state pointers, its state count or the lists in its StateAlloc data.
// They free nothing themselves: deleting the circuit in TearDown ends the life of what they
// allocated.
class StateAllocTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(CKTcreateCircuit(&circuit, DeviceDatabaseImp::instance(), YString(), nullptr, 0), 0); }
  void TearDown() override { CKTdeleteCircuit(circuit); }
  Circuit* circuit = nullptr;
};

TEST(StateAllocOffsetTest, KeepsRoomForTheStoredDistance) {
  struct Case {
    std::uintptr_t raw;
    int line;
    int offset;
  };
  const Case cases[] = {{63, 64, 65}, {0, 64, 64}, {1, 64, 63}, {62, 64, 2}, {64 * 7 + 63, 64, 65}, {127, 128, 129}};
  for (const Case& c : cases)
    EXPECT_EQ(CKTalignedBlockOffset(c.raw, c.line), c.offset) << c.raw;
}

TEST(StateAllocOffsetTest, SizeHintGrowsWithTheCircuit) {
  EXPECT_EQ(CKTstateSizeHint(5, 300), 4u);
  EXPECT_EQ(CKTstateSizeHint(0, 1 << 20), 16u);       // 8 MiB of states
  EXPECT_EQ(CKTstateSizeHint(1 << 16, 1 << 20), 18u); // plus 1 MiB of nodes
}

TEST_F(StateAllocTest, AlignedBlockStartsOnALineAndReadsZero) {
  // Counts 16-byte slots, not bytes, so the block spans 592 bytes.
  constexpr std::size_t n = 37;
  auto* start = static_cast<unsigned char*>(CKTallocAlignedBlock(circuit, n));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % static_cast<std::uintptr_t>(global_CacheLineSize), 0u);
  for (std::size_t i = 0; i < 16 * n; ++i)
    ASSERT_EQ(start[i], 0) << i;
  // The distance back to the raw allocation sits in the two bytes just before the aligned start.
  std::uint16_t stored = 0;
  std::memcpy(&stored, start - 2, 2);
  EXPECT_GE(stored, 2);
  EXPECT_LE(stored, global_CacheLineSize + 1);
  auto* slots = reinterpret_cast<Real80*>(start);
  slots[n - 1] = 1.0L; // the last slot is usable
  EXPECT_EQ(CKTlocalData<StateAlloc>(circuit)->alignedBlocks.first(), start);
}

TEST_F(StateAllocTest, AllocStatesRoundsUpToTheAlignment) {
  circuit->numStates = 13;
  // The return value is the first reserved slot: 13 rounds up to 16, and three states from there
  // bring the count to 19.
  EXPECT_EQ(devif_AllocStates(circuit, 3, 4), 16);
  EXPECT_EQ(circuit->numStates, 19);
  EXPECT_EQ(devif_AllocStates(circuit, 2, 0), 19); // alignment below 1 counts as 1
  EXPECT_EQ(circuit->numStates, 21);
  const int vectors = CKTstateVectorCount(circuit);
  // Pointers past the vector count must stay null.
  for (int k = 0; k < 8; ++k) {
    if (k >= vectors) {
      EXPECT_EQ(circuit->states[k], nullptr);
      continue;
    }
    ASSERT_NE(circuit->states[k], nullptr);
    for (int s = 0; s < 21; ++s)
      EXPECT_EQ(circuit->states[k][s], 0.0);
  }
}

TEST_F(StateAllocTest, GrowingKeepsValuesAndClearsNewSlots) {
  devif_AllocStates(circuit, 4, 1);
  circuit->states[0][3] = 2.5;
  EXPECT_EQ(devif_AllocStates(circuit, 4, 2), 4);
  EXPECT_EQ(circuit->states[0][3], 2.5);
  for (int s = 4; s < 8; ++s)
    EXPECT_EQ(circuit->states[0][s], 0.0);
  // A negative count reserves nothing.
  EXPECT_EQ(devif_AllocStates(circuit, -3, 1), 8);
  EXPECT_EQ(circuit->numStates, 8);
}

// Memory that a vector gave back and takes again still holds its old values;
// a resize clears every cell the vector gains.
TEST_F(StateAllocTest, ResizingClearsTheCellsAVectorGains) {
  double* v = CKTstateAlloc(circuit, 10);
  std::fill(v, v + 10, 7.0);
  // Keep the returned pointer, as a resize may move the vector.
  v = CKTstateRealloc(circuit, v, 4);
  v = CKTstateRealloc(circuit, v, 10);
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(v[s], 7.0) << s;
  for (int s = 4; s < 10; ++s)
    EXPECT_EQ(v[s], 0.0) << s;
}

TEST_F(StateAllocTest, SizingEveryVectorClearsFromTheFirstNewSlot) {
  struct Case {
    int n, firstNewSlot;
    int zeroFrom; // with every vector 12 long and filled with 3.0 before
  };
  // Clearing starts at the first new slot or the old length, whichever is lower, and not below 0.
  // With {16, 16, 12} slots 12 to 15 are cleared although the caller names 16.
  const Case cases[] = {{12, 12, 12}, {12, 8, 8}, {16, 16, 12}, {16, 5, 5}, {6, 2, 2}, {12, -4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", first new slot " << c.firstNewSlot);
    // Brings the vectors back to 12 slots so that no case depends on the one before.
    CKTsizeStateVectors(circuit, 12, 0);
    const int vectors = CKTstateVectorCount(circuit);
    for (int k = 0; k < vectors; ++k)
      std::fill(circuit->states[k], circuit->states[k] + 12, 3.0);
    CKTsizeStateVectors(circuit, c.n, c.firstNewSlot);
    for (int k = 0; k < vectors; ++k)
      for (int s = 0; s < c.n; ++s)
        ASSERT_EQ(circuit->states[k][s], s < c.zeroFrom ? 3.0 : 0.0) << "vector " << k << ", slot " << s;
  }
}

TEST_F(StateAllocTest, VectorCountFollowsMaxOrdWithinFiveAndEight) {
  struct Case {
    int maxOrd, vectors;
  };
  // The count is the maximum order plus two, held within 5 and 8: order 4 gives 6, order 1 is
  // raised to 5 and order 9 is cut to 8.
  for (const Case c : {Case{1, 5}, Case{2, 5}, Case{3, 5}, Case{4, 6}, Case{6, 8}, Case{9, 8}}) {
    *circuit->maxOrd = c.maxOrd;
    EXPECT_EQ(CKTstateVectorCount(circuit), c.vectors) << c.maxOrd;
  }
}

// Resized vectors replace their old entry, so the circuit frees each vector
// once (the sanitizer build checks the frees).
TEST_F(StateAllocTest, ResizedVectorsAreTrackedOnce) {
  double* a = CKTstateAlloc(circuit, 10);
  double* b = CKTstateAlloc(circuit, 10);
  a = CKTstateRealloc(circuit, a, 100000);
  a[99999] = 1.0;
  b = CKTstateRealloc(circuit, b, 5);
  StateAlloc* owner = CKTlocalData<StateAlloc>(circuit);
  EXPECT_EQ(owner->vectors.size(), 2u);
  EXPECT_EQ(owner->vectors.first(), b);
  EXPECT_EQ(owner->vectors.last(), a);
  // Resizing a null vector allocates a new one, which enters at the front of the list.
  double* fresh = CKTstateRealloc(circuit, nullptr, 3);
  EXPECT_EQ(owner->vectors.first(), fresh);
  EXPECT_EQ(owner->vectors.size(), 3u);
}

} // namespace
