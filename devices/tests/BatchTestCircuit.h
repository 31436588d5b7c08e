// A circuit for the batched-element tests: named nodes, a dense matrix that
// hands out cells as a solver would (80-bit pairs for complex use and
// binary128 cells), state vectors, and the dense reference solve for transient steps.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/StateAlloc.h"
#include "kernel/solver/DummySolver.h"
#include "testsupport/CircuitWithDevices.h"
#include "testsupport/DenseSolve.h"

class DenseTestSolver final : public DummySolver {
public:
  explicit DenseTestSolver(int n)
      : n_(n), cells_(2 * (n + 1) * (n + 1)), quadCells_((n + 1) * (n + 1)), present_((n + 1) * (n + 1)) {}
  Real80* getElement(MatrixHandle, int row, int column, bool) override {
    if (row == 0 || column == 0)
      return &sink_[0];
    present_[at(row, column)] = true;
    return &cells_[2 * at(row, column)];
  }
  Quad* getQuadElement(MatrixHandle, int row, int column) override {
    return present_[at(row, column)] ? &quadCells_[at(row, column)] : nullptr;
  }
  // Ground rows and columns always answer present, as the sink cell does.
  bool hasElement(MatrixHandle, int row, int column) override {
    return row == 0 || column == 0 || present_[at(row, column)];
  }
  int getSize(MatrixHandle) override { return n_; }

  Real80 value(int row, int column) const { return cells_[2 * at(row, column)]; }
  Real80 imag(int row, int column) const { return cells_[2 * at(row, column) + 1]; }
  Quad quadValue(int row, int column) const { return quadCells_[at(row, column)]; }
  bool present(int row, int column) const { return present_[at(row, column)]; }
  void clearValues() {
    std::fill(cells_.begin(), cells_.end(), 0.0L);
    std::fill(quadCells_.begin(), quadCells_.end(), Quad(0));
  }
  // Solves the real system into solution[1..n], on the 80-bit cells for Real80
  // vectors and on the binary128 cells for Quad.
  template <class T>
  void solve(const T* rhs, T* solution) const {
    const int n = n_;
    std::vector<T> a(static_cast<std::size_t>(n) * n), b(rhs + 1, rhs + n + 1);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        if constexpr (std::is_same_v<T, Quad>)
          a[static_cast<std::size_t>(r) * n + c] = quadValue(r + 1, c + 1);
        else
          a[static_cast<std::size_t>(r) * n + c] = value(r + 1, c + 1);
      }
    const std::vector<T> x = denseSolve(std::move(a), std::move(b));
    solution[0] = 0;
    std::copy(x.begin(), x.end(), solution + 1);
  }

private:
  int at(int row, int column) const { return row * (n_ + 1) + column; }
  int n_;
  std::vector<Real80> cells_;
  std::vector<Quad> quadCells_;
  std::vector<bool> present_;
  Real80 sink_[2]{};
};

class BatchTestCircuit : public CircuitWithDevices {
public:
  // Nodes named "1".."n" (equations 1..n) and a dense matrix of that size.
  explicit BatchTestCircuit(int nodes) {
    node("0");
    for (int i = 1; i <= nodes; ++i)
      addNode(std::to_string(i).c_str(), NodeCircuit);
    resizeMatrix(nodes);
  }

  DenseTestSolver& solver() const { return *static_cast<DenseTestSolver*>(circuit()->solver); }

  int addNode(const char* name, int kind) { return nodeOfKind(name, kind); }
  // A new dense matrix of n equations with zeroed vectors of n + 1 entries.
  void resizeMatrix(int n) {
    delete circuit()->solver;
    circuit()->solver = new DenseTestSolver(n);
    allocateVectors(n + 1);
  }
  // Grows the state vectors to the circuit's state count.
  void sizeStates() { CKTsizeStateVectors(circuit(), circuit()->numStates, circuit()->numStates); }
  // state[k] <- state[k-1], newest first, as the transient does between points.
  void rotateStates() {
    const int count = CKTstateVectorCount(circuit());
    double* oldest = circuit()->states[count - 1];
    for (int k = count - 1; k > 0; --k)
      circuit()->states[k] = circuit()->states[k - 1];
    circuit()->states[0] = oldest;
  }
};
