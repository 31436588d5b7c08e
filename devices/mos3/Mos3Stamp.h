// The level-3 matrix stamp as data: each of the 28 cells' conductance part
// and charge part (a capacitance after the small-signal refresh, a companion
// conductance in transient), for the loads and the AC load. R is the instance
// record or a load's results of the same field names.
#pragma once

#include "devices/mos/MosSeriesSetup.h"
#include "devices/mos3/Mos3.h"

// The 28 cells in the order the instance keeps them.
extern const MosCell kMos3Cells[kMos3CellCount];

template <class T> struct Mos3CellSum {
  T conductance;
  T charge;
};

template <class T, class R> void mos3CellSums(const R& r, Mos3CellSum<T> (&e)[kMos3CellCount]) {
  const auto v = [](auto x) { return static_cast<T>(x); };
  const T zero(0);
  const T gmbs = v(r.gmbs), gm = v(r.gm), gds = v(r.gds), gbs = v(r.gbsOut), gbdVds = v(r.gbdVds),
          gbdVbs = v(r.gbdVbs), capbs = v(r.capbs), cbdVds = v(r.cbdVds), cbdVbs = v(r.cbdVbs);
  const T cgbVgs = v(r.cgbVgs), cgbVds = v(r.cgbVds), cgbVbs = v(r.cgbVbs);
  const T cgsVgs = v(r.cgsVgs), cgsVds = v(r.cgsVds), cgsVbs = v(r.cgsVbs);
  const T cgdVgs = v(r.cgdVgs), cgdVds = v(r.cgdVds), cgdVbs = v(r.cgdVbs);
  const T rd = v(r.drainResCond), rs = v(r.sourceResCond), rg = v(r.gateResCond), rb = v(r.bulkResCond);
  e[0] = {zero, -cgbVgs};
  e[1] = {gbdVds, cbdVds - cgbVds};
  e[2] = {-gbdVbs - gbdVds - gbs, cgbVbs + cgbVds + cgbVgs - cbdVbs - cbdVds - capbs};
  e[3] = {-gbs - gmbs, -cgsVbs - capbs};
  e[4] = {-gds, -cgsVds};
  e[5] = {-gm, -cgsVgs};
  e[6] = {gmbs - gbdVbs, -cgdVbs - cbdVbs};
  e[7] = {zero, cgdVbs + cgsVbs + cgbVbs};
  e[8] = {zero, cgdVds + cgsVds + cgbVds};
  e[9] = {gbdVbs + gbdVds - gds - gm - gmbs, cgdVgs + cgdVds + cgdVbs + cbdVbs + cbdVds};
  e[10] = {zero, -(cgdVgs + cgdVds + cgdVbs + cgsVgs + cgsVds + cgsVbs + cgbVbs + cgbVds + cgbVgs)};
  e[11] = {gm, -cgdVgs};
  e[12] = {rd - gbdVds + gds, -cgdVds - cbdVds};
  e[13] = {-rd, zero};
  e[14] = {-rd, zero};
  e[15] = {rd, zero};
  e[16] = {rs + gbs + gds + gm + gmbs, cgsVgs + cgsVds + cgsVbs + capbs};
  e[17] = {-rs, zero};
  e[18] = {-rs, zero};
  e[19] = {rs, zero};
  e[20] = {rg, cgdVgs + cgsVgs + cgbVgs};
  e[21] = {-rg, zero};
  e[22] = {-rg, zero};
  e[23] = {rg, zero};
  e[24] = {rb + gbdVbs + gbs, cbdVbs - cgbVbs + capbs};
  e[25] = {-rb, zero};
  e[26] = {-rb, zero};
  e[27] = {rb, zero};
}
