// The 25 matrix cells of a VMOS instance from a load's results, each split
// into its conductive and its capacitive part: a load stamps their sum, the
// AC load the first as real and ω times the second as imaginary part. The
// results already carry m, the type and the mode, so each row sums to zero.
#pragma once

#include "devices/vmos/Vmos.h"

template <class T> struct VmosCellValue {
  T conductance, charge;
};

template <class T> void vmosCellValues(const VmosResults<T>& r, VmosCellValue<T> (&cells)[kVmosCellCount]) {
  cells[0] = {-r.gds, T(0)};
  cells[1] = {-(r.gbs + r.gmbs), -r.Cbs};
  cells[2] = {r.gbdDs, r.CbdDs};
  cells[3] = {r.gmbs - r.gbdBs, -r.CbdBs};
  cells[4] = {r.gbdBs + r.gbs, r.CbdBs - r.CgbBs + r.Cbs};
  cells[5] = {T(0), r.CgbBs};
  cells[6] = {-(r.gbdBs + r.gbdDs + r.gbs), r.CgbGs + r.CgbBs - r.CbdBs - r.CbdDs - r.Cbs};
  cells[7] = {T(0), -r.CgbGs};
  cells[8] = {-r.gm, -r.Cgs};
  cells[9] = {r.gm, -r.CgdGs};
  cells[10] = {r.gbdBs + r.gbdDs - r.gds - r.gmbs - r.gm, r.CgdDs + r.CgdGs + r.CbdBs + r.CbdDs};
  cells[11] = {T(0), -(r.CgdDs + r.CgdGs + r.Cgs + r.CgbGs + r.CgbBs)};
  cells[12] = {T(0), r.CgdDs};
  cells[13] = {r.gd - r.gbdDs + r.gds, -(r.CgdDs + r.CbdDs)};
  cells[14] = cells[15] = {-r.gd, T(0)};
  cells[16] = {r.gd, T(0)};
  cells[17] = {r.gs + r.gbs + r.gds + r.gmbs + r.gm, r.Cgs + r.Cbs};
  cells[18] = cells[19] = {-r.gs, T(0)};
  cells[20] = {r.gs, T(0)};
  cells[21] = {r.gg, r.CgdGs + r.Cgs + r.CgbGs};
  cells[22] = cells[23] = {-r.gg, T(0)};
  cells[24] = {r.gg, T(0)};
}
