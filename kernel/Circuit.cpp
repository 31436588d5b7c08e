// Creation, reset and deletion of circuits, the time operations, and the list
// of live circuits that defines each thread's current circuit.
#include "kernel/Circuit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/CKTnode.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CircuitOptions.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktLocalData.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/solver/DummySolver.h"
#include "platform/support/AlignedMemory.h"
#include "platform/support/AutoFunc.h"

namespace {

// Live circuits, newest first, each with the thread that created it. Run
// threads create and delete circuits at the same time, so the list is locked,
// and "current" means the newest circuit of the calling thread.
struct CircuitList {
  // The owner is the thread that ran the constructor and does not change afterwards, whichever
  // thread uses the circuit.
  struct Entry {
    Circuit* circuit;
    std::thread::id owner;
  };
  // Guards entries only; liveCount is atomic because it is changed without this lock.
  std::mutex mutex;
  std::vector<Entry> entries;
  std::atomic<int> liveCount{0};
};

// Built on first use, so the list exists even for a circuit made during static initialisation, and
// the language makes that first call thread-safe.
CircuitList& circuitList() {
  static CircuitList list;
  return list;
}

Quad* newQuadCell() {
  Quad* cell = static_cast<Quad*>(allocAlignedZeroed(sizeof(Quad)));
  *cell = 0;
  return cell;
}

// Null arrays are skipped, so a reset can name each array whether or not it has been allocated.
template <class T>
void zeroCells(T* cells, int count) {
  if (cells)
    std::fill(cells, cells + count, T(0));
}

// Takes the pointer by reference to clear the circuit's own field, which leaves no pointer to
// freed memory behind.
template <class T>
void freeOwned(T*& cells) {
  sp_Free16(cells);
  cells = nullptr;
}

} // namespace

void* allocAlignedZeroed(std::size_t bytes) {
  // A request for zero bytes still asks for one, so a null result can only mean failure. This
  // happens when there are no device types and the per-type tables are empty.
  void* block = sp_Malloc16(bytes ? bytes : 1);
  if (!block)
    throw MemoryException("Detected in allocAlignedZeroed");
  std::memset(block, 0, bytes);
  return block;
}

// Takes over the option block, which the destructor deletes. The option pointers lead into that
// block, so it must not be replaced or freed while the circuit lives.
Circuit::Circuit(OptionBlock* block, DeviceDatabaseInterface* database) {
  timeQuad = newQuadCell();
  savedTimeQuad = newQuadCell();
  abstol = &block->abstol;
  vntol = &block->vntol;
  reltol = &block->reltol;
  reltolmin = &block->reltolmin;
  pointTol = &block->pointTol;
  mosGmin = &block->mosGmin;
  oldMosGmin = &block->oldMosGmin;
  nomTemp = &block->nomTemp;
  oldMosNoise = &block->oldMosNoise;
  incrementalIteration = &block->enableIncrementalIteration;
  maxOrd = &block->maxOrd;
  // Copied by value, unlike the pointers above: a later change of the option in the block does not
  // reach this field.
  gmin = block->gmin;
  optionBlock = block;
  deviceDatabase = database;
  numDeviceTypes = database ? database->deviceCount() : 0;
  deviceTypeData = static_cast<void**>(allocAlignedZeroed(sizeof(void*) * numDeviceTypes));
  optionValues = block;
  activeDeviceTypes = new ActiveDeviceTypes;
  title = new YString;
  solver = new DummySolver;
  {
    CircuitList& list = circuitList();
    std::lock_guard lock(list.mutex);
    // Inserting at the front keeps the newest circuit first, which the forward search in
    // currentCircuit relies on.
    list.entries.insert(list.entries.begin(), CircuitList::Entry{this, std::this_thread::get_id()});
  }
  temperature = 300.15;
  executeAutoFunction("CktCreated", reinterpret_cast<void*>(1));
}

// Frees what the constructor made, along with the statistics and predictor states. Models, matrix,
// nodes, arrays and jobs must already be gone, which is the work of CKTdeleteCircuit.
Circuit::~Circuit() {
  executeAutoFunction("CktCreated", nullptr);
  {
    CircuitList& list = circuitList();
    std::lock_guard lock(list.mutex);
    // Matched by address and not by thread, so the entry goes away even when another thread
    // deletes the circuit.
    std::erase_if(list.entries, [this](const CircuitList::Entry& e) { return e.circuit == this; });
  }
  delete title;
  delete optionValues;
  delete activeDeviceTypes;
  delete solver;
  delete statistics;
  delete[] predictorStates;
  sp_Free16(timeQuad);
  sp_Free16(savedTimeQuad);
  sp_Free16(deviceTypeData);
}

// The sum is kept in binary128 so that tiny steps are not lost. At time 1.0 a step of 1e-17 leaves
// a double unchanged, but a thousand of them add 1e-14 here, which then shows in the rounded time.
double Circuit::advanceTime(double delta) {
  *timeQuad += static_cast<Quad>(delta);
  time = static_cast<double>(*timeQuad);
  return time;
}

void Circuit::resetTime() {
  *timeQuad = 0;
  time = 0.0;
}

void Circuit::saveTime() { *savedTimeQuad = *timeQuad; }

// Rounds the saved binary128 value again, so the double matches the exact time it stands for. The
// saved value remains and can be restored more than once.
double Circuit::restoreTime() {
  *timeQuad = *savedTimeQuad;
  time = static_cast<double>(*timeQuad);
  return time;
}

int CKTcreateCircuit(Circuit** out, DeviceDatabaseInterface* database, const YString& title, Circ* description,
                     int nodeCountHint) {
  OptionBlock* block = new OptionBlock{};
  void* storage = nullptr;
  Circuit* circuit = nullptr;
  try {
    storage = allocAlignedZeroed(sizeof(Circuit));
    // Built in aligned, zeroed storage, which is why deletion pairs a destructor call with
    // sp_Free16. Once this succeeds the circuit owns the block; if it throws, no destructor runs
    // and the handler below must free both.
    circuit = new (storage) Circuit(block, database);
  } catch (...) {
    sp_Free16(storage);
    delete block;
    throw;
  }
  *out = circuit;
  circuit->nodeCountHint = nodeCountHint;
  circuit->modelLists = static_cast<DEVmodel**>(allocAlignedZeroed(sizeof(DEVmodel*) * circuit->numDeviceTypes));
  circuit->parkedModelLists =
      static_cast<DEVmodel**>(allocAlignedZeroed(sizeof(DEVmodel*) * circuit->numDeviceTypes));
  circuit->nodeList = nullptr;
  circuit->nodeCount = 1;
  *circuit->title = title;
  circuit->description = description;
  circuit->dcopStrategy = 0;
  CKTinitOptions(circuit);
  circuit->statistics = new CircuitStatistics(circuit->numDeviceTypes);
  CKTextSimCreateData(circuit);
  circuitList().liveCount.fetch_add(1);
  CKTresetCircuit(circuit);
  return OK;
}

// Clears the numeric state and local data for a new run but leaves models, nodes, options, matrix
// and jobs in place.
int CKTresetCircuit(Circuit* circuit) {
  circuit->inPseudoTransient = false;
  circuit->ptaStarted = false;
  const int n = circuit->matrix ? circuit->solver->getSize(circuit->matrix) : 0;
  if (n > 0) {
    // The extra cell is ground: with 3 equations, cells 0 to 3 are cleared.
    zeroCells(circuit->rhs, n + 1);
    zeroCells(circuit->solution, n + 1);
    zeroCells(circuit->rhsQuad, n + 1);
    zeroCells(circuit->solutionQuad, n + 1);
    zeroCells(circuit->rhsImag, n + 1);
    zeroCells(circuit->solutionImag, n + 1);
  }
  // Cleared even without a matrix, since their length comes from numStates and not from the
  // equation count.
  for (double* state : circuit->states)
    zeroCells(state, circuit->numStates);
  if (n < 1)
    circuit->matrixFlags = 4;
  circuit->mode = 0;
  circuit->sweepAnalysisType = 0;
  circuit->nonConvergedCount = 0;
  circuit->resetTime();
  circuit->timeStep = 0.0;
  std::fill(std::begin(circuit->previousSteps), std::end(circuit->previousSteps), 0.0);
  std::fill(std::begin(circuit->integCoeffs), std::end(circuit->integCoeffs), Real80(0));
  circuit->integOrder = 1;
  circuit->lastAcceptedTime = 0.0;
  circuit->attemptTime = 0.0;
  circuit->sourceFactor = 1.0;
  circuit->nextEventTime = 0.0;
  CKTresetLocalData(circuit);
  return OK;
}

// Tears down in order of dependence: models and matrix go while the device database and solver can
// still be called, and the record itself goes last. A null circuit is accepted.
int CKTdeleteCircuit(Circuit* circuit) {
  if (!circuit)
    return OK;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    // Noted before the lists are destroyed, because the type-data hook below runs just for device
    // types that had models in either list.
    const bool hadModels = circuit->modelLists[type] || circuit->parkedModelLists[type];
    CKTdestroyModels(circuit, &circuit->modelLists[type]);
    CKTdestroyModels(circuit, &circuit->parkedModelLists[type]);
    SPICEdev* device = circuit->deviceDatabase->device(type);
    if (hadModels && device->DEVdestroyTypeData)
      device->DEVdestroyTypeData(circuit, type, device);
  }
  if (circuit->matrix) {
    // The solver must release its matrix now, as the destructor deletes the solver.
    circuit->solver->destroyMatrix(circuit->matrix);
    circuit->matrix = nullptr;
  }
  // The node table owns the nodes; they go now, before the rest of the local data.
  if (NodeTable* nodes = CKTexistingLocalData<NodeTable>(circuit))
    nodes->destroyNodes(circuit);
  circuit->nodeList = nullptr;

  circuit->solutionImag = nullptr; // belongs to the state allocator
  // The storage behind these pointers is freed through the storage fields below, so they are
  // cleared and not freed themselves.
  circuit->rhs = circuit->solution = circuit->rhsImag = nullptr;
  circuit->rhsQuad = circuit->solutionQuad = nullptr;
  freeOwned(circuit->solutionStorage);
  freeOwned(circuit->rhsStorage);
  freeOwned(circuit->rhsImagStorage);
  freeOwned(circuit->rhsQuadStorage);
  freeOwned(circuit->solutionQuadStorage);
  freeOwned(circuit->savedSolutionQuad);
  freeOwned(circuit->peakMagnitude);
  freeOwned(circuit->convError);
  freeOwned(circuit->convTolerance);

  delete circuit->statistics;
  circuit->statistics = nullptr;
  CKTextSimDeleteData(circuit);
  CKTdeleteLocalData(circuit);
  freeOwned(circuit->modelLists);
  freeOwned(circuit->parkedModelLists);
  CKTdestroyJob(circuit->currentJob);
  CKTdestroyJob(circuit->sweepJob);
  circuit->currentJob = circuit->sweepJob = nullptr;

  circuitList().liveCount.fetch_sub(1);
  // A plain delete would hand the memory to the wrong deallocator, so the destructor is called by
  // hand and the storage freed separately.
  circuit->~Circuit();
  sp_Free16(circuit);
  return OK;
}

// If thread A creates c1 and c2 and thread B then creates c3, the list is c3, c2, c1. A gets c2,
// and c1 once c2 is deleted; B gets c3.
void currentCircuit(Circuit** out) {
  CircuitList& list = circuitList();
  std::lock_guard lock(list.mutex);
  const std::thread::id self = std::this_thread::get_id();
  for (const CircuitList::Entry& e : list.entries)
    if (e.owner == self) {
      *out = e.circuit;
      return;
    }
  throw QuorvaneException(8, "There is no current circuit available");
}

bool hasCurrentCircuit() {
  CircuitList& list = circuitList();
  std::lock_guard lock(list.mutex);
  const std::thread::id self = std::this_thread::get_id();
  return std::any_of(list.entries.begin(), list.entries.end(),
                     [self](const CircuitList::Entry& e) { return e.owner == self; });
}

// Being the newest circuit of its thread, it is what currentCircuit returns there until it is
// destroyed or a newer one is made; afterwards the earlier circuit is current again.
ScratchCircuit::ScratchCircuit(DeviceDatabaseInterface* database) {
  CKTcreateCircuit(&circuit_, database ? database : CKTprocessDeviceDatabase(), YString(), nullptr, 0);
}

ScratchCircuit::~ScratchCircuit() { CKTdeleteCircuit(circuit_); }
