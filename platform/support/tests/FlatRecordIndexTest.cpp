// The record index: names read through the records, a record of an equal
// name giving way, colliding hashes, growth keeping every record, clearing.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/support/FlatRecordIndex.h"

namespace FlatRecordIndexTest {

struct Named {
  std::string name;
  int id = 0;
};

struct NameOf {
  static const char* name(const Named* record) { return record->name.c_str(); }
};

// Every name hashes alike, so each lookup walks a run of colliding slots.
struct CollidingNames {
  static unsigned char fold(char c) { return static_cast<unsigned char>(c); }
  static std::uint32_t hash(std::string_view) { return 7; }
};

TEST(FlatRecordIndex, PutAndFindByEachStep) {
  // Each step puts a record (when `put` is set) and then asks for a name:
  // `found` is the id of the record the index must answer with, 0 for none.
  struct Step {
    const char* put;
    const char* asked;
    int found;
  };
  const Step steps[] = {
      {"Out", "out", 1},  {nullptr, "in", 0}, {"in", "IN", 3},   {"OUT", "Out", 4}, // an equal name gives way
      {nullptr, "ou", 0}, {"", "", 6},        {"in2", "in", 3},  {nullptr, "in2 ", 0},
  };
  std::deque<Named> records;
  FlatRecordIndex<Named*, NoCaseNames, NameOf> index;
  EXPECT_EQ(index.find("out"), nullptr); // an empty index has no slots yet
  int id = 0;
  for (const Step& step : steps) {
    ++id;
    if (step.put)
      index.put(&records.emplace_back(Named{step.put, id}));
    const Named* found = index.find(step.asked);
    EXPECT_EQ(found ? found->id : 0, step.found) << step.asked;
  }
  EXPECT_EQ(index.size(), 4u);
}

TEST(FlatRecordIndex, CollisionsAndGrowthKeepEveryRecord) {
  std::deque<Named> records; // the index keeps the records' addresses
  FlatRecordIndex<Named*, CollidingNames, NameOf> colliding;
  FlatRecordIndex<Named*, NoCaseNames, NameOf> spread;
  spread.reserve(10);
  const std::size_t reserved = spread.capacity();
  EXPECT_GE(reserved * 3, 10u * 4);
  for (int i = 0; i < 3000; ++i) {
    Named* record = &records.emplace_back(Named{"n" + std::to_string(i), i});
    if (i < 300)
      colliding.put(record);
    spread.put(record);
  }
  EXPECT_GT(spread.capacity(), reserved);
  EXPECT_EQ(colliding.size(), 300u);
  EXPECT_EQ(spread.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(spread.find("N" + std::to_string(i)), &records[i]) << i;
    if (i < 300) {
      EXPECT_EQ(colliding.find(records[i].name), &records[i]) << i;
    }
  }
  EXPECT_EQ(colliding.find("n300"), nullptr);
  EXPECT_EQ(spread.find("n3000"), nullptr);
}

TEST(FlatRecordIndex, ClearEmptiesAndStaysUsable) {
  Named x{"x", 1}, y{"y", 2};
  FlatRecordIndex<Named*, NoCaseNames, NameOf> index;
  index.put(&x);
  index.put(&y);
  const std::size_t capacity = index.capacity();
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find("x"), nullptr);
  EXPECT_EQ(index.capacity(), capacity);
  index.put(&y);
  EXPECT_EQ(index.find("Y"), &y);
}

} // namespace FlatRecordIndexTest
