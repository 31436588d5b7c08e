// When a console run starts again with huge pages for the allocator, and the
// tunables it starts with.
#include <gtest/gtest.h>

#include "program/HugePageRestart.h"

namespace {

TEST(HugePageRestart, OnlyLargeNetlistsOnSystemsThatGrantHugePagesOnRequest) {
  const std::string onRequest = "always [madvise] never";
  struct Case {
    std::uintmax_t bytes;
    std::string mode;
    const char* tunables;
    const char* preload;
    std::string expected;
  };
  const Case cases[] = {
      {kLargeNetlistBytes, onRequest, nullptr, nullptr, "glibc.malloc.hugetlb=1"},
      {kLargeNetlistBytes - 1, onRequest, nullptr, nullptr, ""},
      {0, onRequest, nullptr, nullptr, ""},
      // Always granted, never granted, or no such setting: nothing to ask for.
      {kLargeNetlistBytes, "[always] madvise never", nullptr, nullptr, ""},
      {kLargeNetlistBytes, "always madvise [never]", nullptr, nullptr, ""},
      {kLargeNetlistBytes, "", nullptr, nullptr, ""},
      // The user's other tunables are kept; a choice of the user's own stands.
      {kLargeNetlistBytes, onRequest, "glibc.malloc.arena_max=2", nullptr,
       "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {kLargeNetlistBytes, onRequest, "glibc.malloc.hugetlb=0", nullptr, ""},
      // Under valgrind the allocator is its own.
      {kLargeNetlistBytes, onRequest, nullptr, "/usr/libexec/valgrind/vgpreload_core-amd64-linux.so", ""},
      {kLargeNetlistBytes, onRequest, nullptr, "libother.so", "glibc.malloc.hugetlb=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " [" + c.mode + "] " + (c.tunables ? c.tunables : "-") + " " +
                 (c.preload ? c.preload : "-"));
    EXPECT_EQ(hugePageTunables({c.bytes, c.mode, c.tunables, c.preload}), c.expected);
  }
}

} // namespace
