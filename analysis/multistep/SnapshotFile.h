// The layout of the snapshot file: records one after another, each written
// whole, with no header and no trailer. A record, little-endian and without
// padding: equation count n (int32), state count m (int32), time (double);
// for every equation from n - 1 down to 0 the hash of its node's name
// (uint32) and its value as an x87 80-bit number in a 16-byte cell whose
// last 6 bytes are zero; for every state from m - 1 down to 0 its value
// (double).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One stored snapshot, arrays in equation and state order.
struct SnapshotRecord {
  std::vector<long double> values;       // the solution value of every equation
  std::vector<std::uint32_t> nodeHashes; // hash of the node name of every equation
  std::vector<double> states;            // the first state vector
  double time = 0.0;
};

using SnapshotList = std::vector<std::shared_ptr<const SnapshotRecord>>;

// The bytes of the record in the file's layout.
std::vector<unsigned char> encodeSnapshotRecord(const SnapshotRecord& record);
// Appends the records of a file's bytes to `records`, in order; false when
// the bytes end inside a record or its counts do not fit the bytes left
// (the records before it are kept). May throw std::bad_alloc.
bool decodeSnapshotRecords(const unsigned char* data, std::size_t size, SnapshotList& records);
