// The wire table: the capacitance of a digital node's wiring by its fanout,
// read from a file of (fanout, capacitance) pairs; missing fanouts between
// two listed ones are interpolated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WireTable {
public:
  // Reads the file; false with the reason. A file that cannot be opened
  // leaves the table as it was; any other failure leaves it empty.
  bool read(const char* fileName, std::string* reason);
  // The capacitance for the fanout: the last entry beyond the table, 0 for
  // an empty table.
  double capacitance(std::int64_t fanout) const;
  bool empty() const { return entries_.empty(); }

private:
  std::vector<float> entries_;
};
