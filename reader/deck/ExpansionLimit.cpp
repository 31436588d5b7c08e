// The bound on subcircuit expansion: a few short definitions that each call
// the next twice describe billions of devices, which the entry pass would
// expand until the memory of the machine runs out. The devices a call
// stands for are counted from the definitions first, in moments and without
// expanding anything.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "reader/deck/Deck.h"

namespace {

// The memory an expanded device takes at the least, its names, nodes and
// share of the matrix included (a resistor of a deep hierarchy takes about
// 10 kB at its operating point).
constexpr long long kBytesPerDevice = 8 * 1024;
// The bound when the size of the memory is unknown.
constexpr int kFallbackMostDevices = 2'000'000;

// The most devices the memory of this machine can hold.
int mostExpandedDevices() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0)
    return kFallbackMostDevices;
  return static_cast<int>(std::min<long long>(INT_MAX, static_cast<long long>(pages) * pageSize / kBytesPerDevice));
}

class DeviceCount {
public:
  // The device lines a line stands for: a call of a defined subcircuit the
  // devices of its definition, a device line one, other lines none.
  int of(const NetlistLine& line) {
    if (line.kind == lkDeviceX)
      return line.subckt.isDefined() ? ofDefinition(line.subckt) : 1;
    const bool device =
        (line.kind >= lkDeviceR && line.kind <= lkDeviceW) || (line.kind >= lkDeviceB && line.kind <= lkDeviceP);
    return device ? 1 : 0;
  }

private:
  int ofDefinition(const SubcktDefRef& definition) {
    const SubcktDef* key = definition.get();
    if (const auto known = counts_.find(key); known != counts_.end())
      return known->second;
    // A recursive call, refused at entry, counts nothing while its definition is counted.
    counts_[key] = 0;
    int count = 0;
    for (const NetlistLine* line : *definition.getLines())
      count = addLineCounts(count, of(*line));
    counts_[key] = count;
    return count;
  }

  std::unordered_map<const SubcktDef*, int> counts_;
};

} // namespace

void Deck::limitExpansion() {
  // A top-level call names its subcircuit in the top scope's references, so
  // without any there is no call to count; a large flat deck skips the pass.
  if (topScope->subcktRefs.empty())
    return;
  const int most = mostExpandedDevices();
  DeviceCount devices;
  int count = 0;
  for (NetlistLine* line : topLines) {
    count = addLineCounts(count, devices.of(*line));
    if (line->kind == lkDeviceX && line->subckt.isDefined() && count > most)
      line->addError("The call of sub-circuit '%s' takes the circuit to %s%d devices, more than the %d the "
                     "memory of this machine holds",
                     line->subckt.getName(), count == INT_MAX ? "at least " : "", count, most);
  }
}
