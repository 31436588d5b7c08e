// When a run tells its sink that data were sent, so that a receiver that
// shows the data while the run goes on shows the new ones: after as many
// bytes, or as much Newton work, as a circuit of its size makes worth it.
#pragma once

#include <cstdint>

class DataSentPacing {
public:
  // Counts the bytes of a point written after `iterations` Newton
  // iterations in all of a circuit of `nodes` nodes; true when a notice is
  // due, and the counts start again from here.
  bool due(std::int64_t pointBytes, std::int64_t iterations, std::int64_t nodes) {
    bytes_ += pointBytes;
    // A larger circuit writes more between notices: 10 units, and one
    // more for every 500 nodes.
    const std::int64_t units = nodes / 500 + 10;
    if ((iterations - iterationMark_) * nodes <= units * kWorkUnit && bytes_ <= units * kByteUnit)
      return false;
    bytes_ = 0;
    iterationMark_ = iterations;
    return true;
  }

private:
  static constexpr std::int64_t kWorkUnit = 1000000;  // node iterations
  static constexpr std::int64_t kByteUnit = 5000000;  // bytes written
  std::int64_t bytes_ = 0;
  std::int64_t iterationMark_ = 0;
};
