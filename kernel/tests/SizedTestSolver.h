// A solver for tests that reports a fixed matrix size and does nothing else.
#pragma once

#include "kernel/solver/DummySolver.h"

class SizedTestSolver final : public DummySolver {
public:
  explicit SizedTestSolver(int n) : size_(n) {}
  int getSize(MatrixHandle) override { return size_; }

private:
  int size_;
};
