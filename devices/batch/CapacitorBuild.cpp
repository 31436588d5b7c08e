// Build of the batch's run-time records and binding of its matrix cells.
#include "devices/batch/CapacitorBuild.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/StateAlloc.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "kernel/solver/ElementOwnerRecord.h"
#include "devices/batch/CapacitorSetupData.h"

namespace {

struct StateBlockShape {
  int size;
  int align;
};

StateBlockShape stateBlockShape(const Circuit* circuit) {
  return CKTcapPrecision(circuit) == 0 ? StateBlockShape{3, 1} : StateBlockShape{6, 2};
}

int alignUp(int count, int align) { return (count + align - 1) / align * align; }

// The stamp of a position without capacitance: its cell and the image of its
// conductance sum as an 80-bit cell.
CapacitorConductiveStamp conductiveStamp(const CapacitorMatElem& elem) {
  CapacitorConductiveStamp stamp;
  stamp.cell = elem.cell;
  assert((elem.condSum != 0.0 || !std::signbit(elem.condSum)) && "a sum from +0 is never -0");
  const Real80 value = elem.condSum;
  std::memcpy(stamp.image, &value, 10);
  return stamp;
}

// The positions split for the transient load, in position order within each
// list; nothing without capacitors.
void splitTransientStamps(CapacitorSetupData* data) {
  data->capacitiveStamps.clear();
  data->conductiveStamps.clear();
  if (data->capSums.empty())
    return;
  std::size_t capacitive = 0;
  for (const double capSum : data->capSums)
    capacitive += capSum != 0.0;
  data->capacitiveStamps.reserve(capacitive);
  data->conductiveStamps.reserve(data->matElems.size() - capacitive);
  for (std::size_t i = 0; i < data->matElems.size(); ++i) {
    const CapacitorMatElem& elem = data->matElems[i];
    if (data->capSums[i] != 0.0)
      data->capacitiveStamps.push_back(CapacitorTransientStamp{elem.cell, data->capSums[i], elem.condSum});
    else
      data->conductiveStamps.push_back(conductiveStamp(elem));
  }
}

// The four stamps of a conductance: (row, column) pairs for +G, +G, -G, -G.
struct Stamp {
  int row;
  int column;
};
void conductanceStamps(const ConductanceNodes& r, Stamp (&out)[4]) {
  out[0] = {r.outPos, r.ctrlPos};
  out[1] = {r.outNeg, r.ctrlNeg};
  out[2] = {r.outPos, r.ctrlNeg};
  out[3] = {r.outNeg, r.ctrlPos};
}

// The run-time record and probe settings of capacitor i from its definition.
void fillIntegrator(CapacitorSetupData* data, std::size_t i) {
  const CapacitorElemDef& def = data->capacitors[i];
  CapacitorRunTimeIntegrator& cap = data->integrators[i];
  cap.node1 = capGroundMapped(def.ctrlPos);
  cap.node2 = capGroundMapped(def.ctrlNeg);
  cap.capacitance = def.value;
  data->integratorProbes[i] = data->capacitorProbe(static_cast<int>(i));
}

// A new build starts from the definitions alone: positions of an earlier
// numbering and cached cells of an earlier matrix must not survive it.
void forgetEarlierBuild(CapacitorSetupData* data) {
  data->positions.clear();
  data->matElems.clear();
  data->capSums.clear();
  data->capacitiveStamps.clear();
  data->conductiveStamps.clear();
  data->quadCells.clear();
  data->quadCellsBound = false;
  data->probesChanged = true;
}

// The capacitors' run-time records and their matrix positions.
void buildCapacitors(CapacitorSetupData* data) {
  data->integrators.resize(data->capacitors.size());
  data->integratorProbes.resize(data->capacitors.size());
  for (std::size_t i = 0; i < data->capacitors.size(); ++i) {
    fillIntegrator(data, i);
    const CapacitorRunTimeIntegrator& cap = data->integrators[i];
    const int a = cap.node1;
    const int b = cap.node2;
    if (a == b)
      continue;
    if (b == 0) {
      data->positions.insert(a, a);
    } else if (a == 0) {
      data->positions.insert(b, b);
    } else {
      data->positions.insert(a, a);
      data->positions.insert(b, b);
      data->positions.insert(a, b);
      data->positions.insert(b, a);
    }
  }
}

// The conductances' run-time records and the positions of their stamps.
void buildConductances(CapacitorSetupData* data) {
  data->resistors.resize(data->conductances.size());
  data->positions.reserve(data->positions.size() + 4 * data->conductances.size());
  for (std::size_t j = 0; j < data->conductances.size(); ++j) {
    ResistorRunTime& r = data->resistors[j];
    const ConductanceNodes nodes = conductanceNodes(data->conductances[j]);
    // Equal controlling nodes carry no current: no stamp, and no index that
    // could later be stamped through.
    std::fill(std::begin(r.matIndex), std::end(r.matIndex), -1);
    if (nodes.ctrlPos == nodes.ctrlNeg)
      continue;
    Stamp stamps[4];
    conductanceStamps(nodes, stamps);
    for (int k = 0; k < 4; ++k)
      if (stamps[k].row != 0 && stamps[k].column != 0)
        r.matIndex[k] = data->positions.insert(stamps[k].row, stamps[k].column);
  }
}

// State blocks of the capacitors: a first build places them all after the
// circuit's states; a rebuild keeps the blocks of the capacitors before the
// shunts and appends the rest, growing the state vectors.
void assignStateBlocks(Circuit* circuit, CapacitorSetupData* data, bool keepStates) {
  const StateBlockShape shape = stateBlockShape(circuit);
  std::size_t firstNew = 0;
  if (!keepStates) {
    data->stateBase = circuit->numStates;
  } else {
    int offset = data->stateBase;
    firstNew = std::min<std::size_t>(static_cast<std::size_t>(std::max(data->shuntStart, 0)),
                                     data->integrators.size());
    for (std::size_t i = 0; i < firstNew; ++i) {
      offset = alignUp(offset, shape.align);
      data->integrators[i].stateOffset = offset;
      offset += shape.size;
    }
  }
  const int statesBefore = circuit->numStates;
  for (std::size_t i = firstNew; i < data->integrators.size(); ++i) {
    circuit->numStates = alignUp(circuit->numStates, shape.align);
    data->integrators[i].stateOffset = circuit->numStates;
    circuit->numStates += shape.size;
  }
  if (keepStates && circuit->numStates > statesBefore)
    CKTsizeStateVectors(circuit, circuit->numStates, statesBefore);
}

} // namespace

void CKTcapBuild(Circuit* circuit, bool keepStates) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  forgetEarlierBuild(data);
  buildCapacitors(data);
  buildConductances(data);
  assignStateBlocks(circuit, data, keepStates);
}

void CKTcapRebuild(Circuit* circuit) { CKTcapBuild(circuit, true); }

void CKTcapMatrixSetup(Circuit* circuit, int pass) {
  if (pass == 2)
    CKTcapRebindMatrix(circuit, 0);
}

void CKTcapRebindMatrix(Circuit* circuit, int) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  data->matElems.clear();
  data->capSums.clear();
  data->capacitiveStamps.clear();
  data->conductiveStamps.clear();
  data->quadCellsBound = false;
  CKTcapBindMatrix(circuit, data, false);
}

void CKTcapBindMatrix(Circuit* circuit, CapacitorSetupData* data, bool sumsOnly) {
  // A new sum pass keeps the bound positions, whose list may be freed by now.
  const std::size_t positionCount = sumsOnly ? data->matElems.size() : data->positions.size();
  data->matElems.resize(positionCount);
  data->capSums.resize(data->integrators.empty() ? 0 : positionCount);
  if (!sumsOnly) {
    // Room for the binary128 cells that the first load looks up, so that the load allocates nothing.
    data->quadCells.clear();
    if (CKTcapPrecision(circuit) == 2)
      data->quadCells.resize(data->positions.size());
  }
  auto stamp = [&](int index, int row, int column, const char* name) -> CapacitorMatElem* {
    assert(index >= 0 && static_cast<std::size_t>(index) < positionCount);
    assert(data->positions.size() == 0 || index == data->positions.find(row, column));
    CapacitorMatElem& elem = data->matElems[index];
    if (!sumsOnly)
      elem.cell = devif_MakeElement(circuit, row, column, 0, name);
    return &elem;
  };

  for (std::size_t i = 0; i < data->integrators.size(); ++i) {
    const CapacitorRunTimeIntegrator& cap = data->integrators[i];
    const char* name = data->capacitorName(i);
    const int a = cap.node1;
    const int b = cap.node2;
    if (a == b)
      continue;
    const Stamp stamps[4] = {{a, a}, {b, b}, {a, b}, {b, a}};
    for (int k = 0; k < 4; ++k) {
      const auto [row, column] = stamps[k];
      if (row != 0 && column != 0) {
        const int index = data->positions.find(row, column);
        stamp(index, row, column, name);
        data->capSums[static_cast<std::size_t>(index)] += k < 2 ? cap.capacitance : -cap.capacitance;
      } else if (!sumsOnly) {
        CKTrecordElementOwner(circuit, row, column, name);
      }
    }
  }

  for (std::size_t j = 0; j < data->resistors.size(); ++j) {
    const CapacitorElemDef& def = data->conductances[j];
    const ConductanceNodes nodes = conductanceNodes(def);
    if (nodes.ctrlPos == nodes.ctrlNeg)
      continue;
    // The definition nodes that each stamp involves, to tell -1 from 0.
    const int rawNodes[4][2] = {
        {def.outPos, def.ctrlPos}, {def.outNeg, def.ctrlNeg}, {def.outPos, def.ctrlNeg}, {def.outNeg, def.ctrlPos}};
    Stamp stamps[4];
    conductanceStamps(nodes, stamps);
    const std::int32_t* matIndex = data->resistors[j].matIndex;
    for (int k = 0; k < 4; ++k) {
      const auto [row, column] = stamps[k];
      if (row != 0 && column != 0)
        stamp(matIndex[k], row, column, def.name)->condSum += k < 2 ? def.value : -def.value;
      else if (!sumsOnly && rawNodes[k][0] != -1 && rawNodes[k][1] != -1)
        CKTrecordElementOwner(circuit, row, column, def.name);
    }
  }
  data->conductanceSumsNormal = std::all_of(data->matElems.begin(), data->matElems.end(),
                                            [](const CapacitorMatElem& elem) { return std::isnormal(elem.condSum); });
  splitTransientStamps(data);
}

void CKTcapApplyValueChanges(Circuit* circuit) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  if (!data->valuesChanged)
    return;
  data->valuesChanged = false;
  for (CapacitorMatElem& elem : data->matElems)
    elem.condSum = 0.0;
  std::fill(data->capSums.begin(), data->capSums.end(), 0.0);
  const std::size_t caps = std::min(data->integrators.size(), data->capacitors.size());
  for (std::size_t i = 0; i < caps; ++i)
    fillIntegrator(data, i);
  CKTcapBindMatrix(circuit, data, true);
}

void CKTcapRenumberNodes(Circuit* circuit, const int* newNumber) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  auto renumber = [&](std::int32_t& node) {
    if (node != -1)
      node = newNumber[node];
  };
  for (YVector<CapacitorElemDef>* list : {&data->capacitors, &data->conductances})
    for (CapacitorElemDef& def : *list) {
      renumber(def.ctrlPos);
      renumber(def.ctrlNeg);
      renumber(def.outPos);
      renumber(def.outNeg);
    }
}
