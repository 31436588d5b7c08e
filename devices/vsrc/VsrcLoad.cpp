// The voltage source in the matrix: branch creation, binding, the loads in the
// three precisions (one template over the cell type), the AC load and the
// preset of a grounded source's node.
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/BranchCreation.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/PrecisionVectors.h"
#include "devices/support/QuadCellBinding.h"
#include "devices/vsrc/VsrcInstance.h"

namespace {

// Pseudo-transient counts as the operating point here, so "dcop" and "infcap" sources act in it as
// they do in a DC solution.
bool atOperatingPoint(const Circuit* circuit) {
  return (circuit->mode & (modeDcOp | modeTransientOp)) != 0 || circuit->inPseudoTransient;
}

// The five cells of the 80-bit load, or their binary128 twins.
template <class Cell>
struct VsrcCells {
  Cell* posBranch;
  Cell* negBranch;
  Cell* branchPos;
  Cell* branchNeg;
  Cell* branchBranch;
};

// The unused pointer argument only selects the overload: a null Real80* picks these cells and a
// null Quad* picks the twins, so the load template needs no branch on precision.
VsrcCells<Real80> cellsOf(VsrcInstance& v, Real80*) {
  return {v.elemPosBranch, v.elemNegBranch, v.elemBranchPos, v.elemBranchNeg, v.elemBranchBranch};
}

VsrcCells<Quad> cellsOf(VsrcInstance& v, Quad*) {
  return {v.quadPosBranch, v.quadNegBranch, v.quadBranchPos, v.quadBranchNeg, v.quadBranchBranch};
}

// Stamps the branch equation V(p) - V(n) = value and the branch current into both node rows. The
// equation is scaled by the multiplier, so with m = 3 and value 5 the row reads 3 V(p) - 3 V(n) =
// 15, and each node row carries 3 times the branch current.
template <class Cell>
int loadVoltageSource(Circuit* circuit, DEVinstance* instance) {
  using V = PrecisionVectors<Cell>;
  VsrcInstance& v = vsrc(instance);
  const VsrcCells<Cell> cells = cellsOf(v, static_cast<Cell*>(nullptr));
  const double m = instance->multiplier;
  // Holds the multiplier converted to the cell type, so it equals 1 only when m is 1.
  const Cell one = V::product(m, 1.0);
  // A "dcop" source is connected at the operating point alone, and an "infcap" source is open
  // there and connected elsewhere. With both set, "dcop" decides.
  const bool op = atOperatingPoint(circuit);
  // An open source carries no current: its branch row reads m I = 0.
  if ((v.dcop && !op) || (v.infcap && !v.dcop && op)) {
    *cells.branchBranch += one;
    return OK;
  }
  *cells.posBranch += one;
  *cells.negBranch -= one;
  *cells.branchPos += one;
  *cells.branchNeg -= one;
  double value = 0.0;
  v.waveform.loadValue(circuit, instance->name, &value);
  Cell* rhs = V::rhs(circuit);
  // The value is scaled by m like the rest of the row, which leaves the source voltage independent
  // of the multiplier.
  rhs[v.rhsBranch] += V::product(value, m);
  if (v.res != 0)
    *cells.branchBranch -= V::quotient(v.res, m);
  // In incremental mode the unknowns are corrections, so the right-hand side must be what the
  // present solution leaves unsatisfied. With m = 2, value 5, V(p) = 3 and V(n) = 0, the branch
  // row gets 10 - 6 = 4, and 2 dV = 4 moves V(p) to 5.
  if (circuit->optionBlock->enableIncrementalIteration) {
    // The residual of these stamps at the present solution.
    const Cell* x = V::solution(circuit);
    // The solution is read by plain node and branch numbers, while the right-hand side is written
    // through the bound positions; the two must not be swapped.
    const Cell current = x[v.branch];
    rhs[v.rhsBranch] -= one * (x[v.posNode] - x[v.negNode]);
    rhs[v.rhsPos] -= one * current;
    rhs[v.rhsNeg] += one * current;
    if (v.res != 0)
      rhs[v.rhsBranch] += static_cast<Cell>(v.res) * current / one;
  }
  return OK;
}

} // namespace

// Gives each instance a branch unknown and stops at the first failure, returning its code. No
// state slots are claimed.
int VSRCsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      VsrcInstance& v = vsrc(instance);
      // Zero means not yet created; without this test a second setup pass would request another
      // branch.
      if (v.branch == 0)
        if (const int result = DEVcreateBranch(circuit, &v.branch, instance->name, "p", instance))
          return result;
      // A source with both ends on one node would demand 0 = value. It is reported, and this
      // function itself does not turn that into an error return.
      if (v.posNode == v.negNode)
        devif_Error(circuit, "Instance '%s': shorted voltage source", instance->name);
    }
  return OK;
}

// Must run before either load, which writes through these pointers and positions unchecked.
int VSRCbindMatrix(Circuit* circuit, DEVinstance* instance, int phase) {
  VsrcInstance& v = vsrc(instance);
  const int core = instance->loadPartition;
  auto cell = [&](int row, int column) { return bindInstanceCell(circuit, instance, row, column, phase); };
  v.elemPosBranch = cell(v.posNode, v.branch);
  v.elemNegBranch = cell(v.negNode, v.branch);
  v.elemBranchNeg = cell(v.branch, v.negNode);
  v.elemBranchPos = cell(v.branch, v.posNode);
  // The load touches the diagonal only for an open source or a series resistance, so other sources
  // get no cell. Any new use of it in the load must widen this condition, and these parameters
  // must be settled before binding.
  v.elemBranchBranch = v.dcop || v.infcap || v.res != 0 ? cell(v.branch, v.branch) : nullptr;
  v.rhsBranch = devif_GetRhsIndexMP(circuit, core, v.branch, phase);
  v.rhsPos = devif_GetRhsIndexMP(circuit, core, v.posNode, phase);
  v.rhsNeg = devif_GetRhsIndexMP(circuit, core, v.negNode, phase);
  return OK;
}

int VSRCinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadVoltageSource<Real80>(circuit, instance);
}

int VSRCinstLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  VsrcInstance& v = vsrc(instance);
  // The binary128 cells are looked up on the first quad load, not in VSRCbindMatrix.
  bindQuadCellsOnce(v.quadBound, [&] {
    const int core = instance->loadPartition;
    v.quadPosBranch = devif_FindElementMP(circuit, v.posNode, v.branch, core);
    v.quadNegBranch = devif_FindElementMP(circuit, v.negNode, v.branch, core);
    v.quadBranchPos = devif_FindElementMP(circuit, v.branch, v.posNode, core);
    v.quadBranchNeg = devif_FindElementMP(circuit, v.branch, v.negNode, core);
    // The 80-bit pointer shows whether binding requested the diagonal, so the two precisions agree
    // on when it exists.
    if (v.elemBranchBranch)
      v.quadBranchBranch = devif_FindElementMP(circuit, v.branch, v.branch, core);
  });
  return loadVoltageSource<Quad>(circuit, instance);
}

// Uses the 80-bit cells from binding, with the real multiplier as every stamp; only the stimulus
// has an imaginary part.
int VSRCacLoad(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      VsrcInstance& v = vsrc(instance);
      const double m = instance->multiplier;
      *v.elemPosBranch += m;
      *v.elemNegBranch -= m;
      *v.elemBranchPos += m;
      *v.elemBranchNeg -= m;
      double re = 0, im = 0;
      v.waveform.acStimulus(&re, &im);
      // Scaled by m to match the branch row: with m = 2 and a stimulus of re 0, im 1, the real
      // side gains 0 and the imaginary side 2. The index is the plain branch number here, not
      // rhsBranch.
      circuit->rhs[v.branch] += m * re;
      circuit->rhsImag[v.branch] += m * im;
    }
  return OK;
}

// Writes the known voltage of a source with one grounded end directly into the solution vector.
void VSRCsetMode(Circuit* circuit, DEVinstance* instance, bool quad, Circuit*) {
  VsrcInstance& v = vsrc(instance);
  // With a series resistance the node voltage depends on the current, an "infcap" source may be
  // open, and two live or two grounded ends leave no single node to fix.
  if (v.res != 0 || v.infcap || (v.posNode != 0 && v.negNode != 0) || (v.posNode == 0 && v.negNode == 0))
    return;
  double value = 0.0;
  v.waveform.loadValue(circuit, instance->name, &value);
  const int node = v.posNode != 0 ? v.posNode : v.negNode;
  // The value is V(p) - V(n), so 5 V with the positive end grounded puts -5 on the negative node.
  const double preset = v.posNode != 0 ? value : -value;
  if (quad)
    circuit->solutionQuad[node] = preset;
  else
    circuit->solution[node] = preset;
}
