// The level-2 matrix stamp as data: each entry's conductance part and its
// charge part (a capacitance after the small-signal refresh, a companion
// conductance in transient), shared by the loads and the AC load.
#pragma once

#include "devices/mos2/Mos2.h"

// Expresses the device's linearised equations as 28 pairs of conductance and charge terms, with a
// matching list of the matrix position of each. Both functions use the same entry indices, so a
// pair, its nodes and its bound cell belong together. Keeping the two parts separate lets a caller
// treat charge differently from conduction.
template <class T> struct Mos2EntrySum {
  T conductance;
  T charge;
};

// Writes all 28 entries, so the array needs no clearing first. Derivatives are relative to the
// internal source, so each source-column entry is minus the sum of the others in its row. Every
// row therefore sums to zero in both parts, a useful check after an edit.
template <class T> void mos2EntrySums(const Mos2Results<T>& r, Mos2EntrySum<T> (&e)[mos2EntryCount]) {
  // The inner gate conducts only through its series resistance, so its couplings to the other
  // inner nodes have no conductance part.
  e[m2BpGp] = {T(0), -r.gbChargeDerivG};
  e[m2BpSp] = {-(r.bdDerivB + r.bdDerivD + r.gbs), r.gbChargeDerivD + r.gbChargeDerivB + r.gbChargeDerivG -
                                                       r.capbd - r.bdChargeDerivD - r.capbs};
  e[m2BpDp] = {r.bdDerivD, r.bdChargeDerivD - r.gbChargeDerivD};
  e[m2SpDp] = {-r.gds, -r.gsChargeDerivD};
  e[m2SpBp] = {-(r.gbs + r.gmbs), -(r.gsChargeDerivB + r.capbs)};
  e[m2SpGp] = {-r.gm, -r.gsChargeDerivG};
  e[m2DpGp] = {r.gm, -r.gdChargeDerivG};
  e[m2DpBp] = {r.gmbs - r.bdDerivB, -(r.gdChargeDerivB + r.capbd)};
  e[m2GpBp] = {T(0), r.gdChargeDerivB + r.gsChargeDerivB + r.gbChargeDerivB};
  // With gm = 1e-3, gds = 1e-5 and the rest zero, the drain row holds 1e-3 at the gate, 1e-5 at
  // the drain and -1.01e-3 here.
  e[m2DpSp] = {r.bdDerivB + r.bdDerivD - r.gds - r.gmbs - r.gm,
               r.gdChargeDerivD + r.gdChargeDerivB + r.gdChargeDerivG + r.capbd + r.bdChargeDerivD};
  e[m2GpSp] = {T(0), -(r.gdChargeDerivD + r.gdChargeDerivB + r.gdChargeDerivG + r.gsChargeDerivG +
                       r.gsChargeDerivB + r.gsChargeDerivD + r.gbChargeDerivD + r.gbChargeDerivB + r.gbChargeDerivG)};
  e[m2GpDp] = {T(0), r.gdChargeDerivD + r.gsChargeDerivD + r.gbChargeDerivD};
  e[m2DpDp] = {r.drainResConductance - r.bdDerivD + r.gds, -(r.gdChargeDerivD + r.bdChargeDerivD)};
  // A series resistance stores no charge, and it enters as four terms: plus on the two diagonals,
  // minus on the two couplings.
  e[m2DDp] = {-r.drainResConductance, T(0)};
  e[m2DpD] = {-r.drainResConductance, T(0)};
  e[m2DD] = {r.drainResConductance, T(0)};
  e[m2SpSp] = {r.sourceResConductance + r.gbs + r.gds + r.gmbs + r.gm,
               r.gsChargeDerivG + r.gsChargeDerivB + r.gsChargeDerivD + r.capbs};
  e[m2SSp] = {-r.sourceResConductance, T(0)};
  e[m2SpS] = {-r.sourceResConductance, T(0)};
  e[m2SS] = {r.sourceResConductance, T(0)};
  e[m2GpGp] = {r.gateResConductance, r.gdChargeDerivG + r.gsChargeDerivG + r.gbChargeDerivG};
  e[m2GGp] = {-r.gateResConductance, T(0)};
  e[m2GpG] = {-r.gateResConductance, T(0)};
  e[m2GG] = {r.gateResConductance, T(0)};
  e[m2BpBp] = {r.bulkResConductance + r.bdDerivB + r.gbs, r.capbd - r.gbChargeDerivB + r.capbs};
  e[m2BBp] = {-r.bulkResConductance, T(0)};
  e[m2BpB] = {-r.bulkResConductance, T(0)};
  e[m2BB] = {r.bulkResConductance, T(0)};
}

// The (row, column) nodes of each entry, in the instance's order.
inline void mos2EntryNodes(const MOS2_instance& d, int (&nodes)[mos2EntryCount][2]) {
  const int D = d.drainNode, G = d.gateNode, S = d.sourceNode, B = d.bulkNode;
  const int Dp = d.drainNodeInt, Gp = d.gateNodeInt, Sp = d.sourceNodeInt, Bp = d.bulkNodeInt;
  // Rows must follow the entry indices. When a terminal has no internal node, D equals Dp and four
  // entries name one cell, where the series terms cancel: g - g - g + g = 0.
  const int table[mos2EntryCount][2] = {{Bp, Gp}, {Bp, Sp}, {Bp, Dp}, {Sp, Dp}, {Sp, Bp}, {Sp, Gp}, {Dp, Gp},
                                        {Dp, Bp}, {Gp, Bp}, {Dp, Sp}, {Gp, Sp}, {Gp, Dp}, {Dp, Dp}, {D, Dp},
                                        {Dp, D},  {D, D},   {Sp, Sp}, {S, Sp},  {Sp, S},  {S, S},   {Gp, Gp},
                                        {G, Gp},  {Gp, G},  {G, G},   {Bp, Bp}, {B, Bp},  {Bp, B},  {B, B}};
  for (int k = 0; k < mos2EntryCount; ++k) {
    nodes[k][0] = table[k][0];
    nodes[k][1] = table[k][1];
  }
}
