// Encoding and decoding of snapshot records.
#include "analysis/multistep/SnapshotFile.h"

#include <cfloat>
#include <cstring>

// The first ten bytes then hold the whole number and the other six are padding. With another long
// double format, copying ten bytes would cut or misread the values.
static_assert(LDBL_MANT_DIG == 64 && sizeof(long double) == 16, "the value cells hold x87 80-bit numbers");

namespace {

constexpr std::size_t kCellBytes = 16;
constexpr std::size_t kValueBytes = 10;
constexpr std::size_t kHeaderBytes = 16;
// A four-byte node hash and the value's cell, 20 bytes in all. A record with 3 values and 2 states
// takes 16 + 60 + 16 = 92 bytes.
constexpr std::size_t kEquationBytes = 4 + kCellBytes;
constexpr std::size_t kStateBytes = 8;

template <class T>
void put(std::vector<unsigned char>& out, const T& value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Does not check the bytes left; the caller must have done so. Copying with memcpy lets the cursor
// stand at an address not aligned for T.
template <class T>
T take(const unsigned char*& cursor) {
  T value;
  std::memcpy(&value, cursor, sizeof(T));
  cursor += sizeof(T);
  return value;
}

} // namespace

// Both counts and the time come first, then the hash and value pairs, then the states, each list
// from its last element to its first. The decoder fills its lists in the same backward order, so
// the two must change together. `nodeHashes` needs at least as many entries as `values`.
std::vector<unsigned char> encodeSnapshotRecord(const SnapshotRecord& record) {
  const auto n = static_cast<std::int32_t>(record.values.size());
  const auto m = static_cast<std::int32_t>(record.states.size());
  std::vector<unsigned char> out;
  out.reserve(kHeaderBytes + record.values.size() * kEquationBytes + record.states.size() * kStateBytes);
  put(out, n);
  put(out, m);
  put(out, record.time);
  for (std::size_t i = record.values.size(); i-- > 0;) {
    put(out, record.nodeHashes[i]);
    // Zeroed so that the six padding bytes are the same in every file.
    unsigned char cell[kCellBytes] = {};
    std::memcpy(cell, &record.values[i], kValueBytes);
    out.insert(out.end(), cell, cell + kCellBytes);
  }
  for (std::size_t j = record.states.size(); j-- > 0;)
    put(out, record.states[j]);
  return out;
}

// Empty input is valid and adds nothing. On false, the records decoded before the bad one stay in
// `records`.
bool decodeSnapshotRecords(const unsigned char* data, std::size_t size, SnapshotList& records) {
  const unsigned char* cursor = data;
  const unsigned char* end = data + size;
  while (cursor < end) {
    const auto left = static_cast<std::size_t>(end - cursor);
    // Also keeps the subtraction of the header size below from wrapping around.
    if (left < kHeaderBytes)
      return false;
    std::int32_t n = 0;
    std::int32_t m = 0;
    std::memcpy(&n, cursor, 4);
    std::memcpy(&m, cursor + 4, 4);
    // The counts are checked against the bytes left before anything is allocated.
    if (n < 0 || m < 0 ||
        static_cast<std::uint64_t>(n) * kEquationBytes + static_cast<std::uint64_t>(m) * kStateBytes >
            left - kHeaderBytes)
      return false;
    auto record = std::make_shared<SnapshotRecord>();
    record->values.resize(static_cast<std::size_t>(n));
    record->nodeHashes.resize(static_cast<std::size_t>(n));
    record->states.resize(static_cast<std::size_t>(m));
    cursor += 8;
    record->time = take<double>(cursor);
    for (std::size_t i = static_cast<std::size_t>(n); i-- > 0;) {
      record->nodeHashes[i] = take<std::uint32_t>(cursor);
      // Only the ten value bytes are read, but the cursor moves over the whole cell.
      std::memcpy(&record->values[i], cursor, kValueBytes);
      cursor += kCellBytes;
    }
    for (std::size_t j = static_cast<std::size_t>(m); j-- > 0;)
      record->states[j] = take<double>(cursor);
    records.push_back(std::move(record));
  }
  return true;
}
