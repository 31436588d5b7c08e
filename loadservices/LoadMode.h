// What one load pass and one Newton solve are for: the load mode record (the
// load pass turns it into the circuit's mode word) and the Newton control record.
#pragma once

#include <cstdint>

struct LoadMode {
  LoadMode(int loadMode, int loadInitMode) : mode(loadMode), initMode(loadInitMode) {}

  std::int32_t mode;     // 1 DC op, 2 transient point, 3 AC, 4 transient op, 5 DC transfer curve
  std::int32_t initMode; // 1 normal, 2 junction, 3 small-signal, 4 first transient step, 5 predictor
  bool initFix = false;
  bool snapshotRestore = false;
  bool intermediateStep = false;
};

struct NewtonControl {
  explicit NewtonControl(int iterationLimit) : maxIterations(iterationLimit) {}

  std::int32_t maxIterations;
  bool stripOnNodeLimit = false;
  bool extraIteration = false;
  double diagGmin = 0.0;
  double eventValue = 0.0;
};
