// Owning handle and loading helpers for the Kundert matrix tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sparse/kundert/KundertMatrix.h"
#include "sparse/tests/KundertTestSystems.h"

namespace kundert_test {

struct MatrixDeleter {
  template <class M>
  void operator()(M* m) const {
    M::destroy(m);
  }
};

template <class M>
using MatrixPtr = std::unique_ptr<M, MatrixDeleter>;

template <class M>
MatrixPtr<M> makeMatrix(int size, bool complex = false) {
  int status = -1;
  M* m = M::create(size, complex, &status);
  EXPECT_EQ(status, 0);
  return MatrixPtr<M>(m);
}

// Adds every stamp of the system into its cell (both parts in the complex build).
template <class M>
void load(M& m, const System& s) {
  for (const Stamp& st : s.stamps) {
    Real80* cell = m.findElement(st.row, st.col, true);
    ASSERT_NE(cell, nullptr);
    cell[0] += st.value;
    if constexpr (M::complexBuild)
      cell[1] += st.imag;
  }
}

} // namespace kundert_test
