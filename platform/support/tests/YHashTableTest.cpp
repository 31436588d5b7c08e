// The hash table's deterministic order: head insertion, growth to the next
// prime above twice the bucket count past two keys per bucket, ascending buckets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/support/YHashTable.h"

namespace {

// Integer keys hash to themselves, so the bucket of key k is k mod the bucket count.
struct IdentityHash {
  std::size_t operator()(int k) const { return static_cast<std::size_t>(k); }
};
using IntTable = YHashTable<int, int, IdentityHash>;

std::vector<int> keysInOrder(const IntTable& table) {
  std::vector<int> keys;
  table.forEach([&](int k, int) { keys.push_back(k); });
  return keys;
}

TEST(YHashTable, OrderBeforeAndAfterGrowth) {
  IntTable table(2);
  for (int k : {0, 5, 2, 7})
    table.add(k, k * 10);
  // Two buckets: [2 0] [7 5], newest first.
  EXPECT_EQ(keysInOrder(table), (std::vector<int>{2, 0, 7, 5}));
  EXPECT_EQ(table.bucketCount(), 2u);

  // The fifth key makes more than two per bucket: five buckets, the old
  // buckets walked in order and each key put at the head of its new bucket.
  table.add(10, 100);
  EXPECT_EQ(table.bucketCount(), 5u);
  EXPECT_EQ(keysInOrder(table), (std::vector<int>{5, 0, 10, 7, 2}));

  for (int k : {1, 3, 4, 6, 8})
    table.add(k, k);
  EXPECT_EQ(table.bucketCount(), 5u);
  table.add(9, 9);
  EXPECT_EQ(table.bucketCount(), 11u);
  EXPECT_EQ(table.size(), 11u);
  for (int k : {0, 5, 2, 7, 10, 1, 3, 4, 6, 8, 9})
    EXPECT_TRUE(table.contains(k)) << k;
}

TEST(YHashTable, SetReplacesAddKeepsBothAndRemoveTakesTheNewest) {
  IntTable table(3);
  table.add(4, 1);
  table.add(4, 2);
  EXPECT_EQ(*table.find(4), 2);
  EXPECT_EQ(table.size(), 2u);
  table.set(4, 3);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(*table.find(4), 3);
  EXPECT_TRUE(table.remove(4));
  EXPECT_EQ(*table.find(4), 1);
  EXPECT_TRUE(table.remove(4));
  EXPECT_FALSE(table.remove(4));
  EXPECT_EQ(table.find(4), nullptr);
  EXPECT_TRUE(table.isEmpty());
}

TEST(YHashTable, TextKeysIgnoreCase) {
  YHashTable<YString, int> names(7);
  names.add("Resistor", 1);
  EXPECT_EQ(*names.find("RESISTOR"), 1);
  names.set("resistor", 2);
  EXPECT_EQ(names.size(), 1u);
  YHashTable<std::string, int> plain(7);
  plain.add("Diode", 3);
  EXPECT_EQ(*plain.find("dIODE"), 3);
}

TEST(YHashTable, NextPrimeAbove) {
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 2}, {2, 3}, {4, 5}, {10, 11}, {22, 23}, {2002, 2003}, {24, 29}};
  for (auto [n, prime] : cases)
    EXPECT_EQ(yhash_NextPrimeAbove(n), prime) << n;
}

} // namespace
