// Reading the wire table: pairs in order of fanout, stopping at the first
// pair whose fanout decreases or lies out of range.
#include "eventdriven/WireTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/support/UserInputFile.h"
#include "platform/support/ValuePairs.h"

namespace {

// Turns a sparse list of pairs into a dense array indexed by whole fanout, so that a lookup is a
// plain index. The read builds the array in a local vector, filling the gap below each pair as it
// arrives, and moves it into entries_ as its last step. A lookup then clamps the index at both
// ends.
constexpr double kMaxEntries = 1000000;

// A capacitance as a float: clamped to the float range, tiny values as 0.
float asFloat(double value) {
  if (value > FLT_MAX)
    return FLT_MAX;
  if (value < -FLT_MAX)
    return -FLT_MAX;
  if (std::abs(value) < FLT_MIN)
    return 0.0f;
  return static_cast<float>(value);
}

} // namespace

bool WireTable::read(const char* fileName, std::string* reason) {
  UserInputFile file(fileName, "wire table file");
  if (!file.file()) {
    *reason = "Cannot open file: " + file.cause();
    return false;
  }
  std::vector<double> values;
  sp_ReadValuePairs(file.file(), &values);
  if (file.overLimit()) {
    *reason = "Cannot read file: " + file.cause();
    return false;
  }
  entries_.clear();
  if (values.size() < 2) {
    *reason = "Bad file format";
    return false;
  }
  const std::size_t pairs = values.size() / 2;
  double size = 0;
  for (std::size_t k = 0; k < pairs; ++k)
    size = std::max(size, std::floor(values[2 * k]) + 1);
  // The size is one more than the largest whole fanout listed, so a list of negative fanouts gives
  // 0 and stops here.
  if (!(size >= 1 && size <= kMaxEntries)) {
    *reason = "Could not allocate wire table";
    return false;
  }
  std::vector<float> entries(static_cast<std::size_t>(size), 0.0f);
  long previous = -1;
  for (std::size_t k = 0; k < pairs; ++k) {
    const double fanout = std::floor(values[2 * k]);
    // An equal fanout passes, so a repeated one overwrites the earlier value.
    if (fanout < 0 || fanout > size - 1 || fanout < static_cast<double>(previous))
      break;
    const long index = static_cast<long>(fanout);
    const float value = asFloat(values[2 * k + 1]);
    entries[static_cast<std::size_t>(index)] = value;
    if (previous < 0) {
      // Fanouts below the first listed one take its value.
      for (long j = 0; j < index; ++j)
        entries[static_cast<std::size_t>(j)] = value;
    } else {
      const float from = entries[static_cast<std::size_t>(previous)];
      // With pairs (1, 2) and (3, 6), entry 2 becomes 2 + 4 * 1 / 2 = 4.
      for (long j = previous + 1; j < index; ++j)
        entries[static_cast<std::size_t>(j)] =
            asFloat(from + (value - from) * static_cast<double>(j - previous) / static_cast<double>(index - previous));
    }
    previous = index;
  }
  // Drops the slots that were sized for pairs after an early stop.
  entries.resize(static_cast<std::size_t>(previous + 1));
  entries_ = std::move(entries);
  return true;
}

double WireTable::capacitance(std::int64_t fanout) const {
  if (entries_.empty())
    return 0.0;
  // A negative fanout reads entry 0.
  const std::size_t index = static_cast<std::size_t>(std::max<std::int64_t>(fanout, 0));
  return index < entries_.size() ? entries_[index] : entries_.back();
}
