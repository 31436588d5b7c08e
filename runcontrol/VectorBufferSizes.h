// The buffer sizes of a group's vectors: the user options
// "MaxVectorBufferSize" (the largest buffer of one vector) and
// "TotalVectorBufferSize" (the buffer space all vectors of a run share), and
// each vector's share of them.
#pragma once

#include <cstddef>
#include <cstdint>

// The two options in bytes, truncated; a value that is negative, not a
// number or beyond 64 bits reads as the nearest size that is one.
std::int64_t largestVectorBufferBytes();
std::int64_t totalVectorBufferBytes();

// The buffer size each of `vectorCount` vectors is told: its share of the
// buffer space, itself shared by the `processCount` simulator processes
// that share the machine's memory; at most the largest buffer of one vector
// and one value at least. So the disk space a group needs at its start is
// about the buffer space's, whatever its number of vectors.
std::uint32_t chooseVectorBufferSize(std::size_t vectorCount, int processCount = 1);
// The buffer size of a vector named on a .KEEP line: the largest one.
std::uint32_t keptVectorBufferSize();
