// Passes the sparse solver's event texts into the circuit's event log for as
// long as the handler lives.
#pragma once

#include "kernel/solver/SparseSolver.h"

class Circuit;

class MatrixEventHandler : public SparseEventHandler {
public:
  explicit MatrixEventHandler(Circuit* circuit);
  ~MatrixEventHandler() override;
  MatrixEventHandler(const MatrixEventHandler&) = delete;
  MatrixEventHandler& operator=(const MatrixEventHandler&) = delete;

  void notify(const char* text) override;

private:
  Circuit* circuit_;
};
