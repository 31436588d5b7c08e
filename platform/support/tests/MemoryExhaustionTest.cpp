// Exhausted memory in any container of the support library throws the same
// MemoryException as YVector does, naming the container and its element type,
// and leaves the container as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/support/MemoryException.h"
#include "platform/support/RefArray.h"
#include "platform/support/YHashTable.h"
#include "platform/support/YList.h"
#include "platform/support/YRef.h"
#include "platform/support/YStack.h"
#include "platform/support/tests/AllocationFailure.h"

namespace {

struct ExhaustionCase {
  const char* detail;
  std::function<void()> allocate; // arms the failure just before the allocation
};

TEST(MemoryExhaustion, EveryContainerThrowsMemoryException) {
  const ExhaustionCase cases[] = {
      {"Detected in YHashTable<int>::add",
       [] {
         YHashTable<int, int> table(3);
         table.add(1, 10);
         failNextAllocation();
         try {
           table.add(2, 20);
         } catch (...) {
           EXPECT_EQ(table.size(), 1u);
           EXPECT_FALSE(table.contains(2));
           throw;
         }
       }},
      {"Detected in YHashTable<int>::grow",
       [] {
         YHashTable<int, int> table(1);
         table.add(1, 10);
         table.add(2, 20);
         failAllocationAfter(1); // the third key's node is made; growing fails
         try {
           table.add(3, 30);
         } catch (...) {
           EXPECT_EQ(table.bucketCount(), 1u);
           for (int k : {1, 2, 3})
             EXPECT_TRUE(table.contains(k)) << k;
           throw;
         }
       }},
      {"Detected in YList<int>::add",
       [] {
         YList<int> list;
         list.add(1);
         failNextAllocation();
         try {
           list.add(2);
         } catch (...) {
           EXPECT_EQ(list.size(), 1u);
           throw;
         }
       }},
      {"Detected in YList<int>::addHead",
       [] {
         YList<int> list;
         failNextAllocation();
         list.addHead(1);
       }},
      {"Detected in YStack<int>::push",
       [] {
         YStack<int> stack;
         failNextAllocation();
         stack.push(1);
       }},
      {"Detected in YRef<int>::make",
       [] {
         failNextAllocation();
         YRef<int>::make(3);
       }},
      {"Detected in YRef<int>::YRef",
       [] {
         int* object = new int(4); // deleted by the handle that could not be made
         failNextAllocation();
         YRef<int> ref(object);
       }},
      {"Detected in RefArray<double>::RefArray",
       [] {
         failNextAllocation();
         RefArray<double> values(4);
       }},
  };
  for (const ExhaustionCase& c : cases) {
    SCOPED_TRACE(c.detail);
    try {
      c.allocate();
      ADD_FAILURE() << "no exception";
    } catch (const MemoryException& e) {
      EXPECT_EQ(e.detail(), c.detail);
      EXPECT_EQ(std::string(e.what()), std::string("*** Fatal error, out of memory ***\n") + c.detail);
    }
  }
}

TEST(MemoryExhaustion, RefArrayBodyFailureReleasesTheElements) {
  // The element array is made first; a failure of the shared body must not
  // leak it (the sanitizer build's leak checker watches this).
  std::string detail;
  failAllocationAfter(1);
  try {
    RefArray<double> values(4);
  } catch (const MemoryException& e) {
    detail = e.detail();
  }
  EXPECT_EQ(detail, "Detected in RefArray<double>::RefArray");
}

} // namespace
