// The Kundert matrix writer: header, real rows with columns placed by tabs,
// complex element lines, terminator lines, and refused writes reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sparse/tests/KundertMatrixTesting.h"

namespace {

using namespace kundert_test;

// A text stream into a string; it refuses every byte after `limit`.
class CapturedStream {
public:
  // The default limit is npos, so nothing is refused unless a test asks for it. The stream's
  // cookie is this object's address, so the object must not move while the stream is open.
  explicit CapturedStream(size_t limit = std::string::npos) : limit_(limit) {
    cookie_io_functions_t io{};
    io.write = &CapturedStream::write;
    stream_ = fopencookie(this, "w", io);
    // Without buffering, each output call reaches the callback at once. A refusal then shows in
    // the call that caused it, and text() is complete without a flush.
    setvbuf(stream_, nullptr, _IONBF, 0);
  }
  // Closing here, before the members are destroyed, keeps text_ alive for as long as the callback
  // can run.
  ~CapturedStream() { std::fclose(stream_); }
  FILE* stream() const { return stream_; }
  const std::string& text() const { return text_; }

private:
  static ssize_t write(void* cookie, const char* data, size_t size) {
    auto* self = static_cast<CapturedStream*>(cookie);
    // Room falls to 0 at the limit and cannot wrap below it. With limit 5, 3 bytes held and 4
    // offered, room is 2 and only 2 bytes are taken.
    const size_t room = self->limit_ - std::min(self->limit_, self->text_.size());
    const size_t taken = std::min(room, size);
    self->text_.append(data, taken);
    return taken == 0 && size > 0 ? -1 : static_cast<ssize_t>(taken);
  }
  size_t limit_;
  std::string text_;
  FILE* stream_;
};

template <class M>
std::string written(M& m, const char* label = "") {
  CapturedStream out;
  EXPECT_TRUE(m.write(out.stream(), label));
  return out.text();
}

TEST(KundertWrite, RealMatrixRowsWithTabbedColumns) {
  // An absent element leaves its tab field empty: in the second case row 2 has nothing in column
  // 1, so its 2 follows two tabs. A row stops at its last element, so row 1 there is just one tab
  // and 1.
  struct Case {
    const char* name;
    std::vector<Stamp> stamps;
    const char* expected;
  } cases[] = {
      {"full", {{1, 1, 1.5, 0}, {1, 2, -2, 0}, {2, 1, 0.25, 0}, {2, 2, 4, 0}}, "\n2\treal\n\n\t1.5\t-2\n\t0.25\t4\n0\t0\t0.0\n"},
      {"second column only", {{1, 1, 1, 0}, {2, 2, 2, 0}}, "\n2\treal\n\n\t1\n\t\t2\n0\t0\t0.0\n"},
      {"fifteen digits", {{1, 1, 1.0 / 3, 0}}, "\n1\treal\n\n\t0.333333333333333\n0\t0\t0.0\n"},
  };
  for (const Case& c : cases) {
    auto m = makeMatrix<KundertRealMatrix>(0);
    System s;
    s.stamps = c.stamps;
    load(*m, s);
    EXPECT_EQ(written(*m), c.expected) << c.name;
  }
}

TEST(KundertWrite, EmptyMatrixWritesHeaderAndTerminator) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  EXPECT_EQ(written(*m, "empty"), "empty\n0\treal\n0\t0\t0.0\n");
}

TEST(KundertWrite, ExternalNumberingAfterPivoting) {
  // Off-diagonal pivots exchange rows and columns; the dump still reads as loaded.
  auto m = makeMatrix<KundertRealMatrix>(0);
  System s;
  // The tiny diagonal beside two off-diagonal ones drives pivoting off the diagonal; the ASSERT_NE
  // below proves that an exchange took place, without which the test would show nothing.
  s.stamps = {{1, 1, 1e-6, 0}, {1, 2, 1, 0}, {2, 1, 1, 0}};
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  ASSERT_NE(m->extOfRow[1], m->extOfCol[1]);
  // Factoring has overwritten the values, so they are cleared and loaded again; the expected text
  // then carries no factored warning.
  m->clear();
  load(*m, s);
  EXPECT_EQ(written(*m), "\n2\treal\n\n\t1e-06\t1\n\t1\n0\t0\t0.0\n");
}

// The factored pivot is held as its reciprocal, so the 4 comes out as 0.25.
TEST(KundertWrite, FactoredMatrixIsAnnounced) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  *m->findElement(1, 1, true) = 4;
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  EXPECT_EQ(written(*m), "Warning : The following matrix is factored in to LU form.\n\n1\treal\n\n\t0.25\n0\t0\t0.0\n");
}

TEST(KundertWrite, ComplexMatrixOneLinePerElement) {
  auto m = makeMatrix<KundertComplexMatrix>(0, true);
  // This element is created first and expected first, so the lines are not sorted by row.
  Real80* a = m->findElement(2, 1, true);
  a[0] = 1.5;
  a[1] = -0.5;
  Real80* b = m->findElement(1, 1, true);
  b[0] = 3;
  b[1] = 0;
  EXPECT_EQ(written(*m), "\n2\tcomplex\n2\t1\t1.5\t-0.5\n1\t1\t3\t0\n0\t0\t0.0\t0.0\n");
}

TEST(KundertWrite, RealBuildMarkedComplexWritesOnlyTheHeader) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  *m->findElement(1, 1, true) = 1;
  // The flag alone selects the word in the header. The real build then writes neither elements nor
  // terminator, yet still returns true, as written() checks.
  m->complex = 1;
  EXPECT_EQ(written(*m), "\n1\tcomplex\n");
}

TEST(KundertWrite, EveryRefusedWriteIsReported) {
  // Header, factored warning, entry, tab, line-break and terminator writes all fail in turn.
  auto real = makeMatrix<KundertRealMatrix>(0);
  System s;
  s.stamps = {{1, 1, 1.5, 0}, {1, 2, -2, 0}, {2, 2, 4, 0}};
  load(*real, s);
  auto complex = makeMatrix<KundertComplexMatrix>(0, true);
  load(*complex, s);
  for (bool factored : {false, true}) {
    // Setting the flag by hand adds the warning to the dump without changing the values.
    real->factored = factored;
    const size_t full = written(*real).size();
    // Each limit cuts the dump at a different byte, so every write in it is refused at some point.
    // The full length is left out because there the write succeeds.
    for (size_t limit = 0; limit < full; ++limit) {
      CapturedStream out(limit);
      EXPECT_FALSE(real->write(out.stream(), "")) << "real, limit " << limit << " factored " << factored;
    }
  }
  const size_t full = written(*complex).size();
  for (size_t limit = 0; limit < full; ++limit) {
    CapturedStream out(limit);
    EXPECT_FALSE(complex->write(out.stream(), "")) << "complex, limit " << limit;
  }
}

} // namespace
