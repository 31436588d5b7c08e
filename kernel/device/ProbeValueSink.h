// The output record that device passes write probed terminal currents into.
// Whoever writes a run's points (the fast-current data of run control)
// implements it; devices and the batch only write through it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Where an output's value goes in a sink's row of the point being written.
struct ProbeRowPlace {
  std::uint32_t slot = 0;
  std::uint32_t negate = 0; // 1: the value goes in with its sign bit flipped
};

// A value as it goes into a row place: with its sign bit flipped when
// `negate` is 1, as unary minus flips it.
inline double rowValue(double value, std::uint32_t negate) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) ^ (std::uint64_t{negate} << 63));
}

class ProbeValueSink {
public:
  virtual ~ProbeValueSink() = default;
  // Writes `value` to output `index`; the device passes give `x` as 0.
  virtual void writeValue(double x, double value, int index) = 0;
  // Writes values[k] to output indexes[k], in order, as writeValue would
  // with x 0; a device with many values hands them in runs, one call each.
  virtual void writeValues(const int* indexes, const double* values, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
      writeValue(0.0, values[k], indexes[k]);
  }

  // A sink that lays each point out as one row of doubles lets one device
  // with many values store them in the row itself, with no call per value.
  // The places hold for a layout: `rowLayout` names the present one (0: the
  // sink has no row); `beginRowPlaces` starts a new one, with no output
  // placed yet. `rowPlace` places an output, or answers false when its value
  // must go through writeValue(s). `row` is the point being written; after
  // storing the value of every placed output there, the device says so with
  // `rowWritten`, at each point.
  virtual std::uint64_t rowLayout() const { return 0; }
  virtual std::uint64_t beginRowPlaces() { return 0; }
  virtual bool rowPlace(int, ProbeRowPlace*) { return false; }
  virtual double* row() { return nullptr; }
  virtual void rowWritten() {}
};
