// How the refactorization and the solves hold values in memory: the dense
// accumulator X and the L and U values of a numeric record are cells that
// hold the entry itself, or an 80-bit value as an exact pair of doubles, which
// moves in and out of memory much faster than an x87 80-bit value does. All
// arithmetic stays in the entry's precision, so both give the same bits.
#pragma once

#include <cfenv>
#include <cstdint>
#include <type_traits>

#include "sparse/klu/KluEntry.h"

namespace klu_detail {

template <class Entry>
struct KluPlainCells {
  using Cell = Entry;
  static constexpr bool split = false;
  static const Entry& load(const Cell& c) { return c; }
  static void store(Cell& c, const Entry& v) { c = v; }
  // Copies an entry in or out without arithmetic: a byte copy is exact.
  static void copyIn(Cell& c, const Entry& v) { kluCopy(c, v); }
  static void copyOut(Entry& to, const Cell& c) { kluCopy(to, c); }
  static void copy(Cell& to, const Cell& from) { kluCopy(to, from); }
  static void clear(Cell& c) { kluClear(c); }
  // Plain cells hold any value exactly: nothing to flag.
  static void storeFlagged(Cell& c, const Entry& v) { c = v; }
  static void copyInFlagged(Cell& c, const Entry& v) { kluCopy(c, v); }
  static void flagNonFinite(const Entry&) {}
  static constexpr bool isFinite(const Entry&) { return true; }
  static constexpr bool faulted() { return false; }
};

constexpr int kSplitFaults = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;

// v = hi - lo with hi = v rounded to double. Both parts are exact doubles
// while v and its rounding error hi - v lie in the double range; splitting a
// value outside it raises the overflow, underflow or invalid flag. A quiet NaN
// raises nothing and loses its low payload bits, so callers look for NaN
// themselves.
struct KluSplitCells {
  struct Cell {
    double hi;
    double lo;
  };
  static constexpr bool split = true;
  static Real80 load(const Cell& c) { return static_cast<Real80>(c.hi) - static_cast<Real80>(c.lo); }
  // hi rounded straight from the x87 register into the cell, then lo: compiled
  // code would round through a temporary and move the pair with one wide load
  // that cannot take its bytes from the two pending stores.
  static void store(Cell& c, Real80 v) {
    asm("fstl %0\n\tfsubrl %0\n\tfstpl %1" : "=m"(c.hi), "=m"(c.lo) : "t"(v) : "st");
  }
  static void copyIn(Cell& c, const Real80& v) { store(c, v); }
  static void copyOut(Real80& to, const Cell& c) { to = load(c); }
  static void copy(Cell& to, const Cell& from) { to = from; }
  static void clear(Cell& c) { c = Cell{0, 0}; }
  // As store, after an ordered compare of v with itself, which raises invalid
  // when v is a NaN, as the split does when v is an infinity: faulted() then
  // finds every non-finite value stored this way, one instruction a value.
  static void storeFlagged(Cell& c, Real80 v) {
    asm("fcomi %%st(0), %%st\n\tfstl %0\n\tfsubrl %0\n\tfstpl %1" : "=m"(c.hi), "=m"(c.lo) : "t"(v) : "st", "cc");
  }
  static void copyInFlagged(Cell& c, const Real80& v) { storeFlagged(c, v); }
  // Raises invalid when v, a value held in no cell, is an infinity or a NaN:
  // v - v is a NaN for both (raising invalid for an infinity), and an
  // ordered compare of a NaN with itself raises it. A finite v raises
  // nothing. The sequence pops the copy of v it is given.
  static void flagNonFinite(Real80 v) {
    asm volatile("fsub %%st(0), %%st\n\tfcomip %%st(0), %%st" : : "t"(v) : "st", "cc");
  }
  // From the exponent bits in memory, without an x87 load.
  static bool isFinite(const Real80& v) {
    return (real80SignExponent(v) & 0x7fff) != 0x7fff;
  }
  // A split since the flags were last cleared may have been inexact.
  static bool faulted() { return fetestexcept(kSplitFaults) != 0; }
  // As faulted(), from the x87 status word alone (every split goes through
  // the x87 unit), without a call: values in x87 registers stay there.
  // Ordered after every cell stored before it.
  static bool faultedX87() {
    uint16_t status;
    asm volatile("fnstsw %0" : "=a"(status) : : "memory");
    return (status & kSplitFaults) != 0;
  }
  // Rewrites `count` cells in place as plain 80-bit entries of the same
  // values, which are exact in both when no split of them faulted.
  static void toPlain(Cell* cells, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      const Real80 v = load(cells[i]);
      KluPlainCells<Real80>::store(*reinterpret_cast<Real80*>(cells + i), v);
    }
  }
};
// The x87 status word's exception bits are the flags' own.
static_assert(kSplitFaults == 0x1d);
static_assert(sizeof(KluSplitCells::Cell) == sizeof(Real80));

// Which cells a refactorization or solve of 80-bit entries may hold values
// in: the fastest that hold them exactly, or plain entries only (the path the
// fastest falls back to, which the tests compare it with).
enum class KluCells { Fastest, Plain };

// Runs run(cells, nonFinite) with split cells for 80-bit entries, with the
// floating-point flags cleared and traps held, and keeps that result when it
// completed (nonzero), met no infinity or NaN and raised no flag but inexact.
// Otherwise, and for every other entry type, run goes again (or only) with
// plain cells in the caller's floating-point environment, so that its results
// are the plain path's, NaN payloads included. run must start afresh each time.
template <class Entry, KluCells allowed, class Run>
int runSplitOrPlain(const Run& run) {
  bool nonFinite = false;
  if constexpr (std::is_same_v<Entry, Real80> && allowed == KluCells::Fastest) {
    fenv_t caller;
    feholdexcept(&caller);
    const int done = run(KluSplitCells{}, nonFinite);
    if (done && !nonFinite && !KluSplitCells::faulted()) {
      feupdateenv(&caller);
      return done;
    }
    fesetenv(&caller);
  }
  return run(KluPlainCells<Entry>{}, nonFinite);
}

// Runs run() with the floating-point flags cleared and traps held when split
// cells may be tried (80-bit entries), then merges the flags it leaves
// raised into the caller's environment; run clears the flags of each split
// that faulted before it goes on in plain cells.
template <class Entry, KluCells allowed, class Run>
int withSplitFlagsHeld(const Run& run) {
  if constexpr (std::is_same_v<Entry, Real80> && allowed == KluCells::Fastest) {
    fenv_t caller;
    feholdexcept(&caller);
    const int done = run();
    feupdateenv(&caller);
    return done;
  }
  return run();
}

// What a numeric record's luSplit holds per block: its L and U values are
// plain entries (kLuPlain), exact pairs of doubles (kLuSplit), or plain entries
// for kLuSplit + n: the refactorization takes it in plain cells from the start
// n more times, after its values left pairs.
constexpr uint8_t kLuPlain = 0;
constexpr uint8_t kLuSplit = 1;
// How many refactorizations take a block in plain cells from the start after
// its values left pairs.
constexpr uint8_t kPlainRefactorsAfterFault = 16;

// Calls f(cells) with the cells in which a numeric record holds the L and U
// values of block `blk`: the refactorization leaves them split where it ran
// split to the block's end.
template <class Entry, class Numeric, class F>
auto withLuCells(const Numeric* numeric, int32_t blk, F f) {
  if constexpr (std::is_same_v<Entry, Real80>)
    if (numeric->luSplit[blk] == kLuSplit)
      return f(KluSplitCells{});
  return f(KluPlainCells<Entry>{});
}

} // namespace klu_detail
