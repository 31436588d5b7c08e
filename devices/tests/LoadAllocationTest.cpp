// Checks that the load pass (device, batched and partitioned loads; DC and
// transient, both forms) takes no heap memory once the circuit is set up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "kernel/SimErrorCode.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/load/LoadPass.h"
#include "devices/tests/LoadPassTestCircuit.h"

namespace {
std::atomic<long> gAllocations{0};
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook registration (its header is not installed here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

// Under the address sanitizer its allocator reports every allocation, malloc
// included; replacing operator new there would pair its memory with ours.
namespace {
void countAllocation(const volatile void*, std::size_t) { gAllocations.fetch_add(1, std::memory_order_relaxed); }
void ignoreFree(const volatile void*) {}
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree);
} // namespace
#else
// Every operator new of this test program is counted. The replacements pair
// malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

using namespace load_test;

TEST(LoadAllocation, RepeatedLoadsTakeNoHeapMemory) {
  for (const char* solver : {"klu", "ksparse"})
    for (int conv : {0, 7}) {
      if (conv == 7 && std::string(solver) == "ksparse")
        continue;
      SCOPED_TRACE(std::string(solver) + " conv " + std::to_string(conv));
      LoadCircuit c(3);
      const int branch = c.node("v1#branch");
      c.add("LV", "v1", {1, 0, branch}, 5.0);
      c.add("LR", "r1", {1, 2}, 1e-3);
      c.add("LG", "g1", {3, 0, 2, 0}, 1e-2);
      c.add("LR", "r2", {3, 0}, 1e-2);
      int handle = -1;
      ASSERT_EQ(devif_AddConductance(c, 2, 0, 1e-3, &handle, "rb"), OK);
      ASSERT_EQ(devif_AddCapacitor(c, 2, 0, 1e-9, &handle, "cb"), OK);
      c.options().spSolver = solver;
      c.options().conv = conv;
      c->analysisMode = 1;
      const long beforeSetup = gAllocations.load();
      ASSERT_EQ(c.setupForLoad(), OK);
      ASSERT_GT(gAllocations.load(), beforeSetup) << "the counter must see the setup's allocations";
      // Backward Euler for the transient loads.
      c->integMethod = 1;
      c->integOrder = 1;
      c->integCoeffs[0] = 1e6L;
      struct Phase {
        const char* name;
        int mode; // of the LoadMode
        int initMode;
        int incremental;
      };
      const Phase phases[] = {{"operating point", 1, 1, 0},
                              {"transient", 2, 0, 0},
                              {"transient, incremental form", 2, 0, 1}};
      for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        c.options().enableIncrementalIteration = phase.incremental;
        c->analysisMode = phase.mode == 2 ? 2 : 1;
        const LoadMode mode(phase.mode, phase.initMode);
        ASSERT_EQ(loadCircuit(c, 0, false, mode), OK); // the first load may find its cells
        const long before = gAllocations.load();
        for (int iteration = 0; iteration < 5; ++iteration)
          ASSERT_EQ(loadCircuit(c, 0, false, mode), OK);
        EXPECT_EQ(gAllocations.load() - before, 0);
      }
    }
}
