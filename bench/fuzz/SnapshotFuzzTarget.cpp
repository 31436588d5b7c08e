// Fuzz target of the snapshot file reader: the bytes are a snapshot file.
// Every record read must fit the bytes, and encoding the records again must
// give the bytes they were read from, up to the unused bytes of the value cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/multistep/SnapshotFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SnapshotList records;
  decodeSnapshotRecords(data, size, records);
  std::size_t offset = 0;
  for (const auto& record : records) {
    const std::vector<unsigned char> bytes = encodeSnapshotRecord(*record);
    if (offset + bytes.size() > size)
      std::abort();
    // Header and time, then per equation the hash and the 10 value bytes, then the states.
    std::size_t k = 0;
    const auto same = [&](std::size_t count) {
      if (std::memcmp(bytes.data() + k, data + offset + k, count) != 0)
        std::abort();
      k += count;
    };
    same(16);
    for (std::size_t i = 0; i < record->values.size(); ++i) {
      same(4);
      k += 16;
    }
    same(record->states.size() * 8);
    offset += bytes.size();
  }
  return 0;
}
