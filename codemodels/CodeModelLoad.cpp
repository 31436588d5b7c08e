// The code-model loads: the group step that fills the call records with the
// pass's analysis, time and temperature, the instance load in the three
// precisions (inputs read, model function called, outputs, partial
// derivatives and AC gains stamped), and the AC load.
#include <cstring>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelOperations.h"
#include "codemodels/CodeModelPortWalk.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// What differs between the precisions: the model function, the cells, the
// solution and the right-hand side.
template <class T> struct LoadVectors {
  using Cell = Real80;
  // The double and the 80-bit load share the Real80 cells, solution and right-hand side of this
  // primary template, so T decides only which model function is called. The solver side is the
  // same for both.
  static CodeModelFunction function(const CML_SPICEdev& d) {
    return std::is_same_v<T, double> ? d.cmFunction : d.cmFunctionExt;
  }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
  static const MIFcells<Real80>& branchCells(const MIFport& p) { return p.branchCells; }
  static const MIFcells<Real80>& inputBranchCells(const MIFport& p) { return p.inputBranchCells; }
  static const MIFcells<Real80>& controlCells(const MIFport& o, std::size_t k, std::size_t j) {
    return o.controlElements[k][j];
  }
  // Nothing to look up here: the Real80 cells are already bound when the load runs.
  static void bindCells(Circuit*, MIFinstance&) {}
};

template <> struct LoadVectors<Quad> {
  using Cell = Quad;
  static CodeModelFunction function(const CML_SPICEdev& d) { return d.cmFunctionQuad; }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
  static const MIFcells<Quad>& branchCells(const MIFport& p) { return p.quadBranchCells; }
  static const MIFcells<Quad>& inputBranchCells(const MIFport& p) { return p.quadInputBranchCells; }
  static const MIFcells<Quad>& controlCells(const MIFport& o, std::size_t k, std::size_t j) {
    return o.quadControlElements[k][j];
  }
  // The binary128 cells of the 80-bit ones bound at setup, looked up once.
  static void bindCells(Circuit* circuit, MIFinstance& instance);
};

void LoadVectors<Quad>::bindCells(Circuit* circuit, MIFinstance& instance) {
  bindQuadCellsOnce(instance.quadBound, [&] {
    const int core = instance.loadPartition;
    auto find = [&](int row, int column) { return devif_FindElementMP(circuit, row, column, core); };
    // The order pos/branch, neg/branch, branch/pos, branch/neg must match the signs in
    // stampBranch, which adds to cells 0 and 2 and subtracts from cells 1 and 3.
    auto bindBranch = [&](MIFcells<Quad>& cells, const MIFport& p, int branch) {
      cells.cell[0] = find(p.posNode, branch);
      cells.cell[1] = find(p.negNode, branch);
      cells.cell[2] = find(branch, p.posNode);
      cells.cell[3] = find(branch, p.negNode);
    };
    // One port never meets both tests, because they ask for different port types; each port
    // therefore needs at most one set of branch cells.
    forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t, MIFport& p) {
      if (isVoltageOutputOf(c, p))
        bindBranch(p.quadBranchCells, p, p.branch);
      else if (isCurrentInputOf(c, p))
        bindBranch(p.quadInputBranchCells, p, p.inputBranch);
    });
    forEachControl(instance, [&](MIFport& o, std::size_t k, std::size_t j, MIFport& p) {
      bindControlCells(o, p, o.quadControlElements[k][j].cell, find);
    });
  });
}

// Cells 0 and 1 let the branch current leave the positive node and enter the negative one; cells 2
// and 3 form the branch equation k * (Vpos - Vneg).
template <class Cell> void stampBranch(const MIFcells<Cell>& cells, Cell k) {
  *cells.cell[0] += k;
  *cells.cell[1] -= k;
  *cells.cell[2] += k;
  *cells.cell[3] -= k;
}

void fillRecord(Mif_Private_t& call, MIFmodel& model, MIFinstance& instance, bool init) {
  call.init = init ? 1 : 0;
  call.pointAt(model, instance);
  // Setting a parameter clears calledOnce, so the first call after a change reports false here and
  // the model knows it must recompute what it derived from its parameters.
  call.paramsUnchanged = instance.calledOnce && !init;
  call.allocateStates = false;
}

// One load of an instance; `ac` stamps the AC gains as complex cells.
template <class T> int loadInstance(Circuit* circuit, DEVinstance* i, int thread, bool ac) {
  using V = LoadVectors<T>;
  using Cell = typename V::Cell;
  MIFinstance& instance = *mifInstance(i);
  if (!instance.hasAnalog)
    return OK;
  const CML_SPICEdev& d = *codeModelOf(circuit->deviceDatabase->device(instance.model->type));
  MIFdeviceData* data = mifDeviceData(circuit, instance.model->type);
  Mif_Private_t& call = data->record(thread);
  // Holds until a load of this instance has run to its end, where loadedOnce is set; an AC load
  // counts as well.
  const bool init = instance.loadedOnce == 0;
  const std::uint32_t mode = circuit->mode;

  // Each first iteration of a time point restarts from the accepted state.
  if (data->analysisType == MIF_TRAN && !(mode & initFloat))
    for (const MIFstateAlloc& a : instance.stateAllocs)
      std::memcpy(circuit->states[0] + a.firstState, circuit->states[1] + a.firstState,
                  static_cast<std::size_t>(a.bytes));

  // An AC load reads no inputs and writes no right-hand side, so x and rhs stay null for it; every
  // use of either must sit behind a test of ac.
  const Cell* x = ac ? nullptr : V::solution(circuit);
  if (!ac)
    forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t, MIFport& p) {
      if (!c.isInput)
        return;
      T input = 0;
      // The start flags win over the solution: zero for the junction start, the previous state for
      // a transient start or a prediction. Only a plain iteration reads x, as a node difference
      // for a voltage input and as the branch current otherwise.
      if (mode & initJunction)
        input = 0;
      else if (mode & (initTransient | initPredict))
        input = static_cast<T>(circuit->states[1][p.inputState]);
      else if (mifIsVoltageInput(p.type))
        input = static_cast<T>(x[p.posNode] - x[p.negNode]);
      else
        input = static_cast<T>(x[p.inputBranch]);
      mifNumber<T>(p.input) = input;
      // The input is kept as a state in double whatever T is; once the states have moved on, the
      // branch above reads it back from states[1].
      circuit->states[0][p.inputState] = static_cast<double>(input);
    });
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t, MIFport& o) {
    if (!c.isOutput)
      return;
    // Outputs, partials and gains are cleared before the call, so an entry the model does not
    // write stamps zero and not the value of the previous iteration.
    o.output = MIFnumber{};
    for (auto& row : o.partial)
      for (MIFnumber& n : row)
        n = MIFnumber{};
    for (auto& row : o.acGain)
      for (MIFcomplex& g : row)
        g = MIFcomplex{};
  });

  MIFmodel& model = *mifModel(instance.model);
  fillRecord(call, model, instance, init);
  // Emptied before the call, so that breaks left by an earlier call of this instance do not mix
  // with those of this one.
  instance.pendingBreaks.clear();
  CodeModelFunction function = ac ? d.cmFunction : V::function(d);
  function(circuit, &call);
  instance.calledOnce = true;

  // Must come before the first stamp below, which writes through these cell pointers.
  if constexpr (std::is_same_v<T, Quad>)
    V::bindCells(circuit, instance);
  // The multiplier scales whole rows and currents. With K = 2 and an output of 5, the branch row
  // reads 2 * (Vpos - Vneg) = 10, still 5 volts, while the node rows count the branch current
  // twice, as for two parallel copies.
  const Cell K = static_cast<Cell>(instance.multiplier);
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  Cell* rhs = ac ? nullptr : V::rhs(circuit);
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t, MIFport& p) {
    if (isCurrentInputOf(c, p)) {
      stampBranch(V::inputBranchCells(p), K);
      // In incremental mode the right-hand side is the residual, so each cell stamped also has its
      // product with the present x taken off: the node difference in the branch row, the branch
      // current in the two node rows.
      if (!ac && incremental) {
        rhs[p.inputBranchRhs] -= K * (x[p.posNode] - x[p.negNode]);
        rhs[p.posRhs] -= K * x[p.inputBranch];
        rhs[p.negRhs] += K * x[p.inputBranch];
      }
    }
    if (isVoltageOutputOf(c, p)) {
      stampBranch(V::branchCells(p), K);
      if (!ac) {
        rhs[p.branchRhs] += K * static_cast<Cell>(mifNumber<T>(p.output));
        if (incremental) {
          rhs[p.branchRhs] -= K * (x[p.posNode] - x[p.negNode]);
          rhs[p.posRhs] -= K * x[p.branch];
          rhs[p.negRhs] += K * x[p.branch];
        }
      }
    } else if (isCurrentOutputOf(c, p) && !ac) {
      // A positive output current flows out of the positive node through the port into the
      // negative node, hence the minus on the positive row.
      const Cell out = K * static_cast<Cell>(mifNumber<T>(p.output));
      rhs[p.posRhs] -= out;
      rhs[p.negRhs] += out;
    }
  });

  forEachControl(instance, [&](MIFport& o, std::size_t k, std::size_t j, MIFport& p) {
    // The form fixes how many cells were bound: two for 0 and 3, four for 1, one for 2. Touching
    // another cell index would use a pointer that was not looked up.
    const int form = MIFcontrolSourceType(p.type, o.type);
    if (form < 0)
      return;
    Cell* const* c = V::controlCells(o, k, j).cell;
    if (ac) {
      const MIFcomplex g = o.acGain[k][j];
      const Cell gr = K * static_cast<Cell>(g.real), gi = K * static_cast<Cell>(g.imag);
      // A complex cell is two adjacent numbers, real part first. The gain carries a minus in a
      // branch row, where it moves to the left of the equation, and a plus in the row of the
      // positive output node.
      auto add = [&](Cell* cell, Cell sign) {
        cell[0] += sign * gr;
        cell[1] += sign * gi;
      };
      switch (form) {
      case 0:
        add(c[0], -1);
        add(c[1], 1);
        break;
      case 1:
        add(c[0], 1);
        add(c[1], -1);
        add(c[2], -1);
        add(c[3], 1);
        break;
      case 2:
        add(c[0], -1);
        break;
      default:
        add(c[0], 1);
        add(c[1], -1);
        break;
      }
      return;
    }
    const Cell P = K * static_cast<Cell>(mifNumber<T>(o.partial[k][j]));
    // Linearising about the present input leaves output - partial * input as the constant part.
    // For an output of 9 with partial 6 at input 3, the row becomes Vout - 6 * Vin = 9 - 18 = -9,
    // which gives 9 again at Vin = 3.
    const Cell Px = P * static_cast<Cell>(mifNumber<T>(p.input));
    switch (form) {
    case 0:
    case 2:
      *c[0] -= P;
      if (form == 0)
        *c[1] += P;
      // Only the full solution needs this term. In the residual it cancels against the partial
      // times the present input.
      if (!incremental)
        rhs[o.branchRhs] -= Px;
      break;
    case 1:
    case 3:
      *c[0] += P;
      *c[1] -= P;
      if (form == 1) {
        *c[2] -= P;
        *c[3] += P;
      }
      if (!incremental) {
        rhs[o.posRhs] += Px;
        rhs[o.negRhs] -= Px;
      }
      break;
    }
  });
  instance.loadedOnce = 1;
  return OK;
}

} // namespace

// Has to run before the instance loads of a pass, which take the analysis and their call record
// from the data filled here.
int MIFgroupLoad(DEVmodel* models, Circuit* circuit, DEVmodel**) {
  if (!models)
    return OK;
  MIFdeviceData* data = mifDeviceData(circuit, models->type);
  if (!data)
    return OK;
  const std::uint32_t mode = circuit->mode;
  int analysis = MIF_DC;
  // Tested first, so the operating point that precedes a transient is presented to the models as
  // DC.
  if (mode & (modeDcOp | modeTransientOp))
    analysis = MIF_DC;
  else if (mode & modeTransient)
    analysis = MIF_TRAN;
  else if (mode & modeAc)
    analysis = MIF_AC;
  data->analysisType = analysis;
  const int threads = devif_PrepareMP(circuit);
  // Asking for every thread's record here also grows the list up front; the instance loads then
  // only index it, and no record moves while another thread uses its own.
  for (int t = 0; t < threads; ++t) {
    Mif_Private_t& call = data->record(t);
    call.analysisType = analysis;
    call.frequency = analysis == MIF_AC ? circuit->omega : 0.0;
    call.callKind = 0;
    // Kelvin to Celsius: 300.15 becomes 27.
    call.temperature = circuit->temperature - 273.15;
    if (analysis == MIF_TRAN) {
      call.time = circuit->time;
      call.timePoints[0] = circuit->time;
      // Each earlier time point is the one before it less the step that led there, clamped at
      // zero. At time 10 with previous steps 3, 4 and 5 the list starts 10, 7, 3, 0, and the rest
      // stay 0.
      for (int k = 1; k < 8; ++k) {
        const double t0 = call.timePoints[k - 1] - circuit->previousSteps[k - 1];
        call.timePoints[k] = t0 < 0.0 ? 0.0 : t0;
      }
    } else {
      call.time = 0.0;
      std::fill(std::begin(call.timePoints), std::end(call.timePoints), 0.0);
    }
  }
  return OK;
}

int MIFinstLoad(Circuit* circuit, DEVinstance* instance, int thread, const SPICEdev*) {
  return loadInstance<double>(circuit, instance, thread, false);
}
int MIFinstLoadExt(Circuit* circuit, DEVinstance* instance, int thread, const SPICEdev*) {
  return loadInstance<Real80>(circuit, instance, thread, false);
}
int MIFinstLoadQuad(Circuit* circuit, DEVinstance* instance, int thread, const SPICEdev*) {
  return loadInstance<Quad>(circuit, instance, thread, false);
}

// Fills record 0 itself and so does not depend on the group step. The instances are walked one
// after another on thread 0, always in double.
int MIFacLoad(DEVmodel* models, Circuit* circuit) {
  if (!models)
    return OK;
  MIFdeviceData* data = mifDeviceData(circuit, models->type);
  if (!data)
    return OK;
  data->analysisType = MIF_AC;
  Mif_Private_t& call = data->record(0);
  call.analysisType = MIF_AC;
  call.frequency = circuit->omega;
  call.time = 0.0;
  std::fill(std::begin(call.timePoints), std::end(call.timePoints), 0.0);
  call.callKind = 0;
  call.temperature = circuit->temperature - 273.15;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      loadInstance<double>(circuit, instance, 0, true);
  return OK;
}
