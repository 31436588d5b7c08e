#include "devices/partition/RunLoads.h"

#include <cassert>
#include <cstddef>

namespace {

struct RunLoadEntry {
  DEVinstLoadFn load;
  RunLoadFn run;
};

// Filled while the device loaders register their devices; a few device types
// have a run load, so the table is small and searched in order.
constexpr std::size_t kMaxRunLoads = 32;

struct RunLoadTable {
  RunLoadEntry entries[kMaxRunLoads];
  std::size_t count;
};

RunLoadTable& runLoadTable() {
  static RunLoadTable table{};
  return table;
}

} // namespace

void registerRunLoad(DEVinstLoadFn load, RunLoadFn run) {
  RunLoadTable& table = runLoadTable();
  for (std::size_t k = 0; k < table.count; ++k)
    if (table.entries[k].load == load) {
      table.entries[k].run = run;
      return;
    }
  assert(table.count < kMaxRunLoads);
  if (table.count < kMaxRunLoads)
    table.entries[table.count++] = RunLoadEntry{load, run};
}

RunLoadFn runLoadFor(DEVinstLoadFn load) {
  const RunLoadTable& table = runLoadTable();
  for (std::size_t k = 0; k < table.count; ++k)
    if (table.entries[k].load == load)
      return table.entries[k].run;
  return nullptr;
}
