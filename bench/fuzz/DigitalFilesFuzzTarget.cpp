// Fuzz target of the two files the event-driven side reads: the logic
// compatibility file (a failure leaves the set in force untouched; a
// success installs square tables of known verdicts with "UNIV" last) and
// the wire table (capacitances are finite floats, the lookup never fails).
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "eventdriven/LogicFamilies.h"
#include "eventdriven/WireTable.h"

namespace {

void checkSet(const LogicFamilySet& set) {
  const std::size_t width = set.names.size() + 1;
  if (set.names.empty() || set.names.back() != "UNIV" || set.io.size() != width * width ||
      set.ii.size() != width * width || set.oo.size() != width * width)
    std::abort();
  for (std::size_t k = 0; k < width * width; ++k)
    if (set.io[k] < 0 || set.io[k] > 2 || set.ii[k] < 0 || set.ii[k] > 3 || set.oo[k] < 0 || set.oo[k] > 3)
      std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto before = logicFamilies();
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (!file)
    return 0;
  std::string reason;
  const bool read = readLogicCompatibility(file, &reason);
  std::fclose(file);
  if (!read && logicFamilies() != before)
    std::abort();
  checkSet(*logicFamilies());

  char path[] = "/tmp/wire_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    WireTable table;
    if (table.read(path, &reason))
      for (std::int64_t fanout : {-1, 0, 1, 7, 1000000, 5000000})
        if (!std::isfinite(table.capacitance(fanout)))
          std::abort();
  }
  close(fd);
  unlink(path);
  return 0;
}
