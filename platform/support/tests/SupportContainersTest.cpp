// The pointer list's positional insertion and removal, the list, the stack
// and the reference handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/support/YArrayData.h"
#include "platform/support/YList.h"
#include "platform/support/YRef.h"
#include "platform/support/YStack.h"

namespace {

// Only the addresses matter: the list holds untyped pointers, and the numbers behind them are not
// read.
int items[6];

std::vector<void*> contents(const YArrayData& a) {
  std::vector<void*> out;
  for (std::size_t i = 0; i < a.size(); ++i)
    out.push_back(a[i]);
  return out;
}

TEST(YArrayData, InsertAndRemoveByPosition) {
  YArrayData a;
  a.add(&items[0]);
  a.add(&items[1]);
  // Written as indexes into items, the list goes from 0 1 to 2 0 1, then to 2 0 3 1, and the
  // position past the end puts 4 last.
  a.addDataAt(0, &items[2]);  // front
  a.addDataAt(2, &items[3]);  // middle
  a.addDataAt(99, &items[4]); // past the end appends
  EXPECT_EQ(contents(a), (std::vector<void*>{&items[2], &items[0], &items[3], &items[1], &items[4]}));
  EXPECT_EQ(a.indexOf(&items[3]), 2);
  EXPECT_EQ(a.indexOf(&items[5]), -1);
  EXPECT_EQ(a.removeDataItemAt(2), &items[3]);
  EXPECT_EQ(a.removeDataItemAt(0), &items[2]);
  // Three items are left by now, so position 5 is out of range: the result is null and the list
  // stays as it was.
  EXPECT_EQ(a.removeDataItemAt(5), nullptr);
  EXPECT_EQ(contents(a), (std::vector<void*>{&items[0], &items[1], &items[4]}));
  EXPECT_EQ(a.removeDataItemAt(2), &items[4]);
  EXPECT_EQ(a.size(), 2u);
}

TEST(YList, AppendPrependRemove) {
  YList<std::string> list;
  list.add("b");
  list.addHead("a");
  list.add("c");
  list.add("b");
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"a", "b", "c", "b"}));
  // Both elements equal to "b" go in one call, which returns how many it removed.
  EXPECT_EQ(list.remove("b"), 2u);
  EXPECT_EQ(list.first(), "a");
  EXPECT_EQ(list.last(), "c");
  EXPECT_EQ(list.size(), 2u);
}

TEST(YStack, LastInFirstOut) {
  YStack<int> stack;
  stack.push(1);
  stack.push(2);
  EXPECT_EQ(stack.top(), 2);
  EXPECT_EQ(stack.pop(), 2);
  EXPECT_EQ(stack.pop(), 1);
  EXPECT_TRUE(stack.isEmpty());
}

// The count lives outside the object, so a test can still read it once the object has been
// deleted.
struct Counted {
  explicit Counted(int* counter) : destroyed(counter) {}
  ~Counted() { ++*destroyed; }
  int* destroyed;
};

TEST(YRef, LastHandleDeletes) {
  int destroyed = 0;
  {
    YRef<Counted> a(new Counted(&destroyed));
    {
      // The copy shares the object, so the end of this inner scope lowers the count to 1 and
      // deletes nothing.
      YRef<Counted> b = a;
      EXPECT_EQ(a.refCount(), 2);
      EXPECT_EQ(b.get(), a.get());
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(a.refCount(), 1);
  }
  EXPECT_EQ(destroyed, 1);
  YRef<Counted> made = YRef<Counted>::make(&destroyed);
  // Dropping the only handle deletes the object at once, which takes the counter from 1 to 2, and
  // leaves the handle null.
  made.release();
  EXPECT_TRUE(made.isNull());
  EXPECT_EQ(destroyed, 2);
}

} // namespace
