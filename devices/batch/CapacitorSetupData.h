// The per-circuit batch of linear capacitors, conductances and controlled
// conductances that devices hand over instead of stamping them themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/CktLocalData.h"
#include "kernel/Precision.h"
#include "platform/support/YVector.h"

class Circuit;

enum CapacitorElemKind : std::int32_t { CapElemCapacitor = 0, CapElemConductance = 1 };

// One registered element. A two-terminal element between a and b has
// ctrlPos = outPos = a and ctrlNeg = outNeg = b; node -1 stands for ground.
// Its kind is that of the list that holds it. The fields fall in size, so
// that the record has no padding.
struct CapacitorElemDef {
  double value = 0.0; // farad, siemens, or the coefficient of a controlled conductance
  const char* name = nullptr;
  std::int32_t ctrlPos = 0; // current = value x (V(ctrlPos) - V(ctrlNeg)), leaving at outPos
  std::int32_t ctrlNeg = 0;
  std::int32_t outPos = 0;
  std::int32_t outNeg = 0;
};

// The current outputs of an element: up to two output indices (-1 none),
// each with its coefficient.
struct BatchProbeSettings {
  std::int32_t probeIndex = -1;
  std::int32_t probeIndex2 = -1;
  float probeCoefficient = 1.0f;
  float probeCoefficient2 = 1.0f;
};

// Where a probe's one or two values go in the output's row: their slots
// (-1: written by index instead) and whether each goes in negated.
struct BatchProbeRow {
  std::int32_t slot = -1;
  std::int32_t slot2 = -1;
  std::uint32_t negate = 0;
  std::uint32_t negate2 = 0;
};

// A probed value with a place in the output's row: the element's index, its
// slot, whether it goes in negated, and the coefficient of that value of the
// element's probe.
struct BatchRowValue {
  std::int32_t element = 0;
  std::int32_t slot = 0;
  std::uint32_t negate = 0;
  float coefficient = 1.0f;
};

// One per element, which a large flat netlist has by the million: the kind
// and the index share a word.
struct CapacitorHandle {
  std::uint32_t kind : 1 = CapElemCapacitor;
  std::int32_t index : 31 = 0; // in capacitors or conductances
};

// A position's index is its place in the list.
struct CapacitorMatPos {
  std::int32_t row = 0;
  std::int32_t column = 0;
};

// What every load and truncation pass reads of a capacitor, and nothing
// else, so that the passes stream as little memory as they can; its probe
// settings are kept apart (integratorProbes) and its name is its definition's.
struct CapacitorRunTimeIntegrator {
  double capacitance = 0.0;
  std::int32_t node1 = 0;
  std::int32_t node2 = 0;
  std::int32_t stateOffset = 0; // first slot of the capacitor's state block
};

// One per conductance, which a large flat netlist has by the million: its
// nodes, value and probes are read from its definition, the only place they
// are kept.
struct ResistorRunTime {
  // Position index of each stamp (outPos,ctrlPos) (outNeg,ctrlNeg) (outPos,ctrlNeg)
  // (outNeg,ctrlPos); -1 where it lies in the ground row or column or is absent.
  std::int32_t matIndex[4] = {-1, -1, -1, -1};
};

// One per distinct position; the binary128 cells are kept apart (quadCells),
// since only binary128 circuits have them, and so are the capacitance sums
// (capSums), since a circuit of conductances alone has none.
struct CapacitorMatElem {
  Real80* cell = nullptr; // the imaginary part follows it in complex use
  double condSum = 0.0;
};

// A position with a nonzero capacitance sum as the transient load stamps it:
// its cell takes ag0 x capSum + condSum.
struct CapacitorTransientStamp {
  Real80* cell = nullptr;
  double capSum = 0.0;
  double condSum = 0.0;
};

// A position without capacitance as the transient load stamps it: its cell
// takes its conductance sum, held here as the cell's sixteen bytes (the
// 80-bit value and six zero bytes), so that a cell still clear is written by
// a plain copy rather than an x87 load, add and store.
struct CapacitorConductiveStamp {
  Real80* cell = nullptr;
  std::uint64_t image[2] = {0, 0};
};

// The distinct matrix positions of the batch; iteration is in index order.
// The index is an open-addressing table of list indices (4 bytes a slot, at
// most half full), so a position costs about 16 bytes while it is indexed
// and 8 once the index is freed.
class CapacitorPositionSet {
public:
  // The index of (row, column), or -1.
  int find(int row, int column) const;
  // The index of (row, column), inserted with the next index when new.
  int insert(int row, int column);
  std::size_t size() const { return list_.size(); }
  const CapacitorMatPos& operator[](std::size_t i) const { return list_[i]; }
  const CapacitorMatPos* begin() const { return list_.begin(); }
  const CapacitorMatPos* end() const { return list_.end(); }
  void clear();
  // Sizes the index for `count` positions at once, so that a large batch's
  // inserts do not index the list again at every doubling.
  void reserve(std::size_t count);
  // Frees the index, which only the setup's lookups need, and the list's
  // room beyond its positions, which only the setup's inserts fill; the
  // next find or insert builds the index again.
  void releaseIndex();
  // Frees the list and the index both.
  void release();

private:
  // The slot that holds (row, column), or the empty slot where it belongs.
  std::size_t slotOf(int row, int column) const;
  // An index sized for `count` positions, and for one more than the list holds.
  void rebuildIndex(std::size_t count = 0) const;

  YVector<CapacitorMatPos> list_;
  mutable std::vector<std::int32_t> slots_; // list index per slot, -1 when empty; size a power of two
};

class CapacitorSetupData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CapacitorSetupData";
  explicit CapacitorSetupData(Circuit*) {}
  bool onJobPhase(Circuit*, JOB*, int, MessageHandler*) override { return true; }
  void prepareThreads(Circuit*) override {}

  // The definition at an index, or the empty record outside the list.
  const CapacitorElemDef& capacitor(int index) const;
  const CapacitorElemDef& conductance(int index) const;
  // The name of the capacitor at an index, null outside the list; inline for
  // the truncation pass, which names the worst capacitor it finds.
  const char* capacitorName(std::size_t index) const {
    return index < capacitors.size() ? capacitors[index].name : nullptr;
  }
  // The probe settings of a capacitor, the unset ones for one that has none.
  const BatchProbeSettings& capacitorProbe(int index) const;
  // The probe settings of an element of that kind, made when it has none.
  BatchProbeSettings& ensureProbe(std::int32_t kind, int index);
  // The handle's record, or null for a handle outside the handle list.
  const CapacitorHandle* handle(int h) const;
  // Appends a handle to the next element of the list of that kind.
  int addHandle(std::int32_t kind, int index);

  // Gives back what only the setup needs: the positions' lookup index and
  // the room the lists grew into beyond their records; the positions as well
  // when nothing after binding reads them (no capacitors, whose sums are
  // found again by position at a value change, and no binary128 cells,
  // looked up by position at the first load). A rebuild makes them again.
  void releaseSetupRoom();

  // The capacitance sum at a position: 0 when the batch has no capacitors.
  double capSum(std::size_t position) const { return capSums.empty() ? 0.0 : capSums[position]; }

  // Empties every run-time vector and the position set; the quad cells are
  // fetched again at the next quad load, and probes are copied again.
  void clearRunTimeData();

  YVector<CapacitorElemDef> capacitors;
  YVector<CapacitorElemDef> conductances;
  // Probe settings by element index, up to the last element of the list
  // given one: few elements are probed, so the definitions do not carry them.
  YVector<BatchProbeSettings> capacitorProbes;
  YVector<BatchProbeSettings> conductanceProbes;
  YVector<CapacitorHandle> handles;
  CapacitorPositionSet positions;
  YVector<CapacitorRunTimeIntegrator> integrators;
  // The probe settings of each integrator as the probe output last took them.
  YVector<BatchProbeSettings> integratorProbes;
  // The row places of integratorProbes and conductanceProbes, by index, in
  // the output row layout `probeRowLayout` (0: none placed), and the
  // largest state offset of a placed capacitor (-1: none placed).
  YVector<BatchProbeRow> integratorRows;
  YVector<BatchProbeRow> conductanceRows;
  std::uint64_t probeRowLayout = 0;
  std::int32_t placedStateOffset = -1;
  // The same places as lists of the placed values alone, in element order,
  // and whether every probed value has one (none then goes by index).
  YVector<BatchRowValue> capacitorRowValues;
  YVector<BatchRowValue> conductanceRowValues;
  bool everyValuePlaced = false;
  YVector<ResistorRunTime> resistors;
  YVector<CapacitorMatElem> matElems;
  // Per position, when the batch has capacitors: the sum of their signed
  // capacitances there; empty otherwise.
  YVector<double> capSums;
  // The positions again, built at binding when the batch has capacitors,
  // split for the transient load: those with a nonzero capacitance sum, and
  // the others, whose cells take their conductance sums alone while ag0 is
  // finite. Every position is in one of the two.
  YVector<CapacitorTransientStamp> capacitiveStamps;
  YVector<CapacitorConductiveStamp> conductiveStamps;
  // Per position, in binary128 circuits only: its binary128 cell, looked up
  // at the first load after binding.
  YVector<Quad*> quadCells;
  // Set at binding: every conductance sum of matElems is a normal double.
  bool conductanceSumsNormal = false;
  bool valuesChanged = false;
  bool probesChanged = false;
  bool quadCellsBound = false;
  std::int32_t shuntStart = 0;
  std::int32_t shuntCount = 0;
  std::int32_t stateBase = -1;
  std::int32_t statesBeforeShunts = -1;
  std::int32_t statesAfterShunts = -1;
};

// The circuit's batch, created on first request.
CapacitorSetupData* CKTcapSetupData(Circuit* circuit);

// Precision of the batch: 2 in binary128 circuits; 1 when option "capLongPrec"
// is 1 or the circuit is 80-bit; otherwise 0 (double states).
int CKTcapPrecision(const Circuit* circuit);

// A node number of a definition with -1 read as ground.
inline int capGroundMapped(int node) { return node == -1 ? 0 : node; }

// The four nodes of a conductance's definition with -1 read as ground.
struct ConductanceNodes {
  int ctrlPos;
  int ctrlNeg;
  int outPos;
  int outNeg;
};
inline ConductanceNodes conductanceNodes(const CapacitorElemDef& def) {
  return {capGroundMapped(def.ctrlPos), capGroundMapped(def.ctrlNeg), capGroundMapped(def.outPos),
          capGroundMapped(def.outNeg)};
}
