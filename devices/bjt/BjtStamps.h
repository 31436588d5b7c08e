// The sums the bipolar transistor adds to its matrix entries, from the
// results of a load: the conductance part and the capacitance part (times
// ag0 after a transient load, bare after the small-signal refresh), so that
// the Newton stamp is their sum and the AC stamp G + j omega C.
#pragma once

#include "devices/bjt/Bjt.h"

// Per entry its conductance and its capacitance, written as expressions of
// an operating point `o`; an absent part is ZERO, a +0. The entries come in
// runs of consecutive entries that models or connections often leave out
// together.
// The series collector and emitter resistances and the transconductance into
// the internal emitter.
#define BJT_STAMP_SERIES_ENTRIES(X, ZERO) \
  X(bjtCpEp, -o.gmF, ZERO) \
  X(bjtCCw, -o.gRCm, ZERO) \
  X(bjtCwC, -o.gRCm, ZERO) \
  X(bjtCC, o.gRCm, ZERO) \
  X(bjtEEp, -o.gREm, ZERO) \
  X(bjtEpE, -o.gREm, ZERO) \
  X(bjtEE, o.gREm, ZERO) \
  X(bjtCwCw, o.gRCm - o.gEpiN, o.cEpiN)
// The internal emitter's row, on the ground with a grounded emitter and no RE.
#define BJT_STAMP_EMITTER_ENTRIES(X, ZERO) \
  X(bjtEpCp, o.gMu + o.gmR, o.cBEbc) \
  X(bjtEpEp, o.gREm + o.gPi + o.gmF, o.cBE) \
  X(bjtBpEp, o.gXbe - o.gPi, -o.cBE) \
  X(bjtEpBp, -o.gMu - o.gPi - o.gmR - o.gmF, -o.cBE - o.cBEbc)
// The intrinsic collector and base and the base resistance.
#define BJT_STAMP_INTRINSIC_ENTRIES(X, ZERO) \
  X(bjtCpBp, -o.gEpiC - o.gEpiN - o.gSubVB + o.gmR + o.gmF, -o.cSubVB - o.cBC - o.cEpiC) \
  X(bjtCpCp, o.gEpiC + o.gSubVS + o.gSubVB - o.gmR, o.cSubVS + o.cSubVB + o.cBX + o.cBC + o.cEpiC) \
  X(bjtBpBp, o.gX - o.gXbc - o.gXbe + o.gSubLB + o.gMu + o.gPi, \
    o.cSubLB + o.cBC + o.cBE + o.cBEbc + o.cEpiN + o.cEpiC) \
  X(bjtBpCp, o.gXbc - o.gSubLS - o.gSubLB - o.gMu, -o.cSubLS - o.cSubLB - o.cBC - o.cBEbc - o.cEpiC) \
  X(bjtBEp, -o.gXbe, ZERO) \
  X(bjtBBp, o.gXbc - o.gX + o.gXbe, ZERO) \
  X(bjtBpB, -o.gX, ZERO)
// The epitaxial region.
#define BJT_STAMP_EPITAXIAL_ENTRIES(X, ZERO) \
  X(bjtBpCw, ZERO, -o.cEpiN) \
  X(bjtCpCw, o.gEpiN, ZERO) \
  X(bjtCwCp, -o.gEpiC, ZERO) \
  X(bjtCwBp, o.gEpiC + o.gEpiN, -o.cEpiN)
// The external base: the base resistance's derivatives and the extrinsic charge.
#define BJT_STAMP_EXTERNAL_BASE_ENTRIES(X, ZERO) \
  X(bjtBCp, -o.gXbc, -o.cBX) \
  X(bjtCpB, ZERO, -o.cBX) \
  X(bjtBB, o.gX, o.cBX)
// The substrate junction.
#define BJT_STAMP_SUBSTRATE_ENTRIES(X, ZERO) \
  X(bjtCpS, -o.gSubVS, -o.cSubVS) \
  X(bjtSBp, o.gSubVB - o.gSubLB, o.cSubVB - o.cSubLB) \
  X(bjtSCp, o.gSubLS + o.gSubLB - o.gSubVS - o.gSubVB, o.cSubLS + o.cSubLB - o.cSubVS - o.cSubVB) \
  X(bjtSS, o.gSubVS - o.gSubLS, o.cSubVS - o.cSubLS) \
  X(bjtBpS, o.gSubLS, o.cSubLS)
#define BJT_STAMP_ENTRIES(X, ZERO) \
  BJT_STAMP_SERIES_ENTRIES(X, ZERO) \
  BJT_STAMP_EMITTER_ENTRIES(X, ZERO) \
  BJT_STAMP_INTRINSIC_ENTRIES(X, ZERO) \
  BJT_STAMP_EPITAXIAL_ENTRIES(X, ZERO) \
  BJT_STAMP_EXTERNAL_BASE_ENTRIES(X, ZERO) \
  BJT_STAMP_SUBSTRATE_ENTRIES(X, ZERO)

template <class T> struct BjtStamp {
  T conductance[bjtEntryCount];
  T capacitance[bjtEntryCount];
};

template <class T> BjtStamp<T> bjtStamp(const BjtOperatingPoint<T>& o) {
  BjtStamp<T> s;
#define BJT_STAMP_PARTS(entry, g, c) \
  s.conductance[entry] = g; \
  s.capacitance[entry] = c;
  BJT_STAMP_ENTRIES(BJT_STAMP_PARTS, T(0))
#undef BJT_STAMP_PARTS
  return s;
}

// The entries of BJT_STAMP_ENTRIES come in entry order, the order in which
// an instance packs its cells.
constexpr bool bjtStampEntriesInOrder() {
  int previous = -1;
#define BJT_STAMP_ORDER(entry, g, c) \
  if (entry <= previous) \
    return false; \
  previous = entry;
  BJT_STAMP_ENTRIES(BJT_STAMP_ORDER, 0)
#undef BJT_STAMP_ORDER
  return previous == bjtEntryCount - 1;
}
static_assert(bjtStampEntriesInOrder());

// The bits (1 << entry) of a run of entries.
#define BJT_STAMP_ENTRY_BIT(entry, g, c) | (1u << entry)
#define BJT_STAMP_RUN_BITS(RUN) (0u RUN(BJT_STAMP_ENTRY_BIT, 0))

// The Newton stamp: `stamp` is given, in entry order, the sum of each entry
// in the set `entries` (bits 1 << entry), rounded as the sum of bjtStamp's
// two parts (an absent part adds +0). The other entries are not formed, and
// a run none of whose entries is in the set is passed over with one test.
template <class T, class Stamp>
[[gnu::always_inline]] inline void bjtStampSums(const BjtOperatingPoint<T>& o, std::uint32_t entries, Stamp&& stamp) {
#define BJT_STAMP_SUM(entry, g, c) \
  if (entries & (1u << entry)) \
    stamp((g) + (c));
#define BJT_STAMP_RUN_SUMS(RUN) \
  if (entries & BJT_STAMP_RUN_BITS(RUN)) { \
    RUN(BJT_STAMP_SUM, T(0)) \
  }
  BJT_STAMP_RUN_SUMS(BJT_STAMP_SERIES_ENTRIES)
  BJT_STAMP_RUN_SUMS(BJT_STAMP_EMITTER_ENTRIES)
  BJT_STAMP_INTRINSIC_ENTRIES(BJT_STAMP_SUM, T(0))
  BJT_STAMP_RUN_SUMS(BJT_STAMP_EPITAXIAL_ENTRIES)
  BJT_STAMP_EXTERNAL_BASE_ENTRIES(BJT_STAMP_SUM, T(0))
  BJT_STAMP_RUN_SUMS(BJT_STAMP_SUBSTRATE_ENTRIES)
#undef BJT_STAMP_RUN_SUMS
#undef BJT_STAMP_SUM
}
#undef BJT_STAMP_RUN_BITS
#undef BJT_STAMP_ENTRY_BIT
