// The resistor's loads: one template over the matrix cell type (80-bit cells
// for the double and 80-bit precisions, binary128 cells for quad), and the
// AC load of the resistors that are not batched.
#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/resistors/Resistor.h"
#include "devices/support/QuadCellBinding.h"

namespace {

// The cells, previous iterate and right-hand side a load of each cell type uses.
template <class Cell> struct ResistorVectors;

// The 80-bit cells are already in the rare fields when a load starts, so this only hands out the
// array.
template <> struct ResistorVectors<Real80> {
  static Real80* const* cells(Circuit*, DEVinstance* instance) { return resInstance(instance).rare->cells; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

// The binary128 cells are looked up from within the load, in the partition the instance loads
// into, and kept in the rare fields for later loads.
template <> struct ResistorVectors<Quad> {
  static Quad* const* cells(Circuit* circuit, DEVinstance* instance) {
    RESinstance& r = resInstance(instance);
    assert(r.rare); // made by the binding of a binary128 setup
    bindQuadCellsOnce(r.quadBound, [&] {
      const int p = r.posNode, n = r.negNode, b = r.rare->branch, core = instance->loadPartition;
      Quad** cells = r.rare->quadCells;
      // Both forms write the same slots: slot 0 is (p, branch) here and (p, p) below. useBranch
      // must therefore not change between this binding and a load that uses the cells.
      if (r.useBranch) {
        cells[resPosB] = devif_FindElementMP(circuit, p, b, core);
        cells[resNegB] = devif_FindElementMP(circuit, n, b, core);
        cells[resBNeg] = devif_FindElementMP(circuit, b, n, core);
        cells[resBPos] = devif_FindElementMP(circuit, b, p, core);
        cells[resBB] = devif_FindElementMP(circuit, b, b, core);
      } else {
        cells[resPP] = devif_FindElementMP(circuit, p, p, core);
        cells[resNN] = devif_FindElementMP(circuit, n, n, core);
        cells[resPN] = devif_FindElementMP(circuit, p, n, core);
        cells[resNP] = devif_FindElementMP(circuit, n, p, core);
      }
    });
    return r.rare->quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// G and 1/G are formed in double in every precision and widened.
template <class Cell> int loadResistor(Circuit* circuit, DEVinstance* instance) {
  RESinstance& r = resInstance(instance);
  // A batched resistor stamps nothing here and may have no rare fields, so this test has to come
  // before they are used.
  if (r.batchHandle >= 0)
    return OK;
  using V = ResistorVectors<Cell>;
  assert(r.rare); // made by the binding
  Cell* const* cells = V::cells(circuit, instance);
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int p = r.posNode, n = r.negNode;
  const double g = r.conductance;
  if (r.useBranch) {
    // The branch row states V(p) - V(n) - reff * i = 0 with the current i as an unknown, which
    // avoids stamping a huge conductance. A conductance of 1000 gives reff = 0.001.
    const Cell reff = static_cast<Cell>(g != 0 ? 1.0 / g : 0.0); // 0: an exact short
    *cells[resPosB] += 1;
    *cells[resNegB] -= 1;
    *cells[resBPos] += 1;
    *cells[resBNeg] -= 1;
    *cells[resBB] -= reff;
    // The incremental solve finds a change, so each row receives minus its residual at the
    // previous iterate. With V(p) - V(n) = 0.003, i = 2 and reff = 0.001, the branch row gets
    // -0.003 + 0.002 = -0.001. Otherwise the resistor has no right-hand side part.
    if (incremental) {
      const ResistorRareFields& rare = *r.rare;
      const Cell i = x[rare.branch];
      rhs[rare.branchRhs] -= x[p] - x[n];
      rhs[rare.posRhs] -= i;
      rhs[rare.negRhs] += i;
      rhs[rare.branchRhs] += i * reff;
    }
  } else {
    const Cell conductance = static_cast<Cell>(g);
    *cells[resPP] += conductance;
    *cells[resNN] += conductance;
    *cells[resPN] -= conductance;
    *cells[resNP] -= conductance;
    if (incremental) {
      // With a conductance of 0.5, V(p) = 3 and V(n) = 1, i is 1: the positive row gets -1 and the
      // negative row +1.
      const Cell i = conductance * (x[p] - x[n]);
      rhs[r.rare->posRhs] -= i;
      rhs[r.rare->negRhs] += i;
    }
  }
  // Flicker noise is scaled by kf, so the voltage is saved only when kf is nonzero. It is read
  // from the 80-bit solution in the quad load as well.
  if (resModel(instance->model).kf != 0)
    r.rare->voltage = static_cast<double>(circuit->solution[p] - circuit->solution[n]);
  return OK;
}

} // namespace

int RESinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadResistor<Real80>(circuit, instance);
}

int RESinstLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadResistor<Quad>(circuit, instance);
}

// Stamps the same pattern as the DC load with the AC conductance. There is no right-hand side
// part, since a resistor excites nothing by itself in a small-signal analysis.
int RESacLoad(DEVmodel* models, Circuit*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      RESinstance& r = resInstance(instance);
      if (r.batchHandle >= 0)
        continue;
      // The real parts of the complex entries.
      Real80* const* cells = r.rare->cells;
      // A given acRes replaces the DC value: 50 ohms with m = 2 and multiplier and scale 1 gives
      // 2/50 = 0.04. In branch form a conductance of 0 is stamped as an exact short.
      const double gac = resAcConductance(instance);
      if (r.useBranch) {
        *cells[resPosB] += 1;
        *cells[resNegB] -= 1;
        *cells[resBPos] += 1;
        *cells[resBNeg] -= 1;
        *cells[resBB] -= gac != 0 ? 1.0 / gac : 0.0;
      } else {
        *cells[resPP] += gac;
        *cells[resNN] += gac;
        *cells[resPN] -= gac;
        *cells[resNP] -= gac;
      }
    }
  return OK;
}
