// A circuit for the batched-element tests: named nodes, a dense matrix that
// hands out cells as a solver would (80-bit pairs for complex use and
// binary128 cells), state vectors, and a small dense solve for transient steps.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "Ckt/CKTnode.h"
#include "Ckt/Circuit.h"
#include "Ckt/NodeTable.h"
#include "Ckt/OptionBlock.h"
#include "Ckt/StateAlloc.h"
#include "Ckt/solver/DummySolver.h"
#include "devices/DeviceDatabase.h"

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
  // Solves the real system into solution[1..n] by Gaussian elimination with
  // partial pivoting, on the 80-bit cells for Real80 vectors and on the
  // binary128 cells for Quad.
  template <class T>
  void solve(const T* rhs, T* solution) const {
    const int n = n_;
    auto cell = [&](int r, int c) -> T {
      if constexpr (std::is_same_v<T, Quad>)
        return quadValue(r, c);
      else
        return value(r, c);
    };
    std::vector<T> a(n * (n + 1));
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c)
        a[r * (n + 1) + c] = cell(r + 1, c + 1);
      a[r * (n + 1) + n] = rhs[r + 1];
    }
    auto magnitude = [](T x) { return x < 0 ? -x : x; };
    for (int p = 0; p < n; ++p) {
      int pivot = p; // partial pivoting: the probe rows have zero diagonals
      for (int r = p + 1; r < n; ++r)
        if (magnitude(a[r * (n + 1) + p]) > magnitude(a[pivot * (n + 1) + p]))
          pivot = r;
      for (int c = 0; c <= n; ++c)
        std::swap(a[p * (n + 1) + c], a[pivot * (n + 1) + c]);
      for (int r = p + 1; r < n; ++r) {
        const T f = a[r * (n + 1) + p] / a[p * (n + 1) + p];
        for (int c = p; c <= n; ++c)
          a[r * (n + 1) + c] -= f * a[p * (n + 1) + c];
      }
    }
    for (int r = n - 1; r >= 0; --r) {
      T s = a[r * (n + 1) + n];
      for (int c = r + 1; c < n; ++c)
        s -= a[r * (n + 1) + c] * solution[c + 1];
      solution[r + 1] = s / a[r * (n + 1) + r];
    }
    solution[0] = 0;
  }

private:
  int at(int row, int column) const { return row * (n_ + 1) + column; }
  int n_;
  std::vector<Real80> cells_;
  std::vector<Quad> quadCells_;
  std::vector<bool> present_;
  Real80 sink_[2]{};
};

class BatchTestCircuit {
public:
  // Nodes named "1".."n" (equations 1..n) and a dense matrix of that size.
  explicit BatchTestCircuit(int nodes) {
    CKTcreateCircuit(&circuit_, DeviceDatabaseImp::instance(), YString(), nullptr, 0);
    CKTnode* ground = nullptr;
    CKTfindOrCreateNode(circuit_, "0", nullptr, &ground, 0);
    for (int i = 1; i <= nodes; ++i)
      addNode(std::to_string(i).c_str(), NodeCircuit);
    resizeMatrix(nodes);
  }
  ~BatchTestCircuit() { CKTdeleteCircuit(circuit_); }
  BatchTestCircuit(const BatchTestCircuit&) = delete;
  BatchTestCircuit& operator=(const BatchTestCircuit&) = delete;

  Circuit* operator->() const { return circuit_; }
  operator Circuit*() const { return circuit_; }
  OptionBlock& options() const { return *circuit_->optionValues; }
  DenseTestSolver& solver() const { return *static_cast<DenseTestSolver*>(circuit_->solver); }

  int addNode(const char* name, int kind) {
    CKTnode* node = nullptr;
    CKTfindOrCreateNodeOfKind(circuit_, name, nullptr, kind, &node, 0);
    return node->number;
  }
  // A new dense matrix of n equations with zeroed vectors of n + 1 entries.
  void resizeMatrix(int n) {
    delete circuit_->solver;
    circuit_->solver = new DenseTestSolver(n);
    rhs_.assign(n + 1, 0.0L);
    solution_.assign(n + 1, 0.0L);
    rhsImag_.assign(n + 1, 0.0L);
    rhsQuad_.assign(n + 1, Quad(0));
    solutionQuad_.assign(n + 1, Quad(0));
    circuit_->rhs = rhs_.data();
    circuit_->solution = solution_.data();
    circuit_->rhsImag = rhsImag_.data();
    circuit_->rhsQuad = rhsQuad_.data();
    circuit_->solutionQuad = solutionQuad_.data();
  }
  // Grows the state vectors to the circuit's state count.
  void sizeStates() { CKTsizeStateVectors(circuit_, circuit_->numStates, circuit_->numStates); }
  // state[k] <- state[k-1], newest first, as the transient does between points.
  void rotateStates() {
    const int count = CKTstateVectorCount(circuit_);
    double* oldest = circuit_->states[count - 1];
    for (int k = count - 1; k > 0; --k)
      circuit_->states[k] = circuit_->states[k - 1];
    circuit_->states[0] = oldest;
  }

private:
  Circuit* circuit_ = nullptr;
  std::vector<Real80> rhs_, solution_, rhsImag_;
  std::vector<Quad> rhsQuad_, solutionQuad_;
};
