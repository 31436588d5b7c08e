// The command queue's order, its empty state, growth and compaction.
#include <gtest/gtest.h>

#include <string>

#include "program/CommandQueue.h"

namespace {

TEST(CommandQueue, FirstInFirstOutAndEmptyPop) {
  CommandQueue queue;
  EXPECT_TRUE(queue.isEmpty());
  // Popping an empty queue gives an empty text and must leave head and tail as they were.
  EXPECT_EQ(queue.pop().str(), "");
  EXPECT_EQ(queue.head(), 0);
  EXPECT_EQ(queue.tail(), -1);
  // More texts than the first storage holds.
  for (int i = 0; i < 25; ++i)
    queue.push(YString(std::to_string(i)));
  EXPECT_GE(queue.capacity(), 25);
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(queue.pop().str(), std::to_string(i));
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.head(), 0);
  EXPECT_EQ(queue.tail(), -1);
}

TEST(CommandQueue, PushAfterPopNeverCompactsAnEmptiedQueue) {
  CommandQueue queue;
  for (int i = 0; i < 40; ++i) {
    queue.push(YString("text"));
    EXPECT_EQ(queue.head(), 0);
    EXPECT_EQ(queue.pop().str(), "text");
  }
  // Emptying the queue puts head back to 0, so 40 rounds reuse the first storage of 10 and it
  // never grows.
  EXPECT_EQ(queue.capacity(), 10);
}

TEST(CommandQueue, HeadFarAheadOfOneLiveTextCompactsOnTheNextPush) {
  CommandQueue queue;
  for (int i = 0; i < 40; ++i)
    queue.push(YString(std::to_string(i)));
  for (int i = 0; i < 39; ++i)
    queue.pop();
  // Only "39" is still live, at index 39. The next push moves it to index 0 and puts "40" at index
  // 1, which is why tail becomes 1.
  EXPECT_EQ(queue.head(), 39);
  queue.push(YString("40"));
  EXPECT_EQ(queue.head(), 0);
  EXPECT_EQ(queue.tail(), 1);
  EXPECT_EQ(queue.pop().str(), "39");
  EXPECT_EQ(queue.pop().str(), "40");
  EXPECT_TRUE(queue.isEmpty());
}

} // namespace
