// Helpers for the KLU solver tests: a solver with one matrix, loaded from a
// compressed-column matrix through the element cells as devices would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sparse/klu/KLUSolver.h"
#include "sparse/tests/KluTestMatrices.h"

struct SolverDeleter {
  void operator()(KLUSolver* s) const { delete s; }
};

// Collects the texts a matrix reports.
struct RecordingHandler : SparseEventHandler {
  std::vector<std::string> texts;
  void notify(const char* text) override { texts.emplace_back(text); }
};

struct SolverWithMatrix {
  std::unique_ptr<KLUSolver, SolverDeleter> solver;
  MatrixHandle matrix = nullptr;
  std::vector<Real80*> cells; // cell of each stored position of the loaded matrix

  explicit SolverWithMatrix(const KluSolverOptions& options) : solver(newKLUSolver(options)) {
    solver->createMatrix(&matrix, 0, nullptr);
  }
  ~SolverWithMatrix() { solver->destroyMatrix(matrix); }

  // Reserves and creates every element of m (1-based rows and columns).
  void bind(const CscMatrix& m, int extraReserve = 0) {
    solver->setSizeAndReserve(matrix, m.n, m.Ap[m.n] + extraReserve);
    cells.clear();
    for (int32_t j = 0; j < m.n; ++j)
      for (int32_t p = m.Ap[j]; p < m.Ap[j + 1]; ++p)
        cells.push_back(solver->getElement(matrix, m.Ai[p] + 1, j + 1, false));
  }
  void load(const CscMatrix& m) {
    solver->clear(matrix, false);
    for (std::size_t p = 0; p < cells.size(); ++p)
      *cells[p] += m.Ax[p];
  }
  // Solves A x = b for b given in 0-based form.
  std::vector<Real80> solve(const std::vector<Real80>& b, bool dcMode = false) {
    std::vector<Real80> rhs(b.size() + 1, 0), x(b.size() + 1, 0);
    std::copy(b.begin(), b.end(), rhs.begin() + 1);
    solver->solve(matrix, rhs.data(), x.data(), dcMode);
    return {x.begin() + 1, x.end()};
  }
};

inline KluSolverOptions realOptions() { return KluSolverOptions{}; }

inline KluSolverOptions complexOptions() {
  KluSolverOptions o;
  o.complex = true;
  return o;
}
