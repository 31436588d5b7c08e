// The one record per simulated circuit: time, option pointers, numeric state,
// device models, nodes, jobs, per-circuit data objects and the solver; and the
// create/reset/delete lifecycle with the per-thread "current circuit".
#pragma once

#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/solver/SparseSolver.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class ActiveDeviceTypes;
class Circ;
class CircuitStatistics;
class CktLocalData;
class DeviceDatabaseInterface;
class JOB;
struct CKTnode;
struct DEVmodel;
struct OptionBlock;

// Made by CKTcreateCircuit; every field not set by the constructor starts at
// zero. Per-equation arrays have numEquations + 1 cells (cell 0 is ground).
// The circuit owns them all except solutionImag, which belongs to the state
// allocator: whoever fills an owned array pointer allocates it with
// allocAlignedZeroed, and CKTdeleteCircuit frees it with sp_Free16.
class Circuit {
public:
  Circuit(OptionBlock* block, DeviceDatabaseInterface* database);
  ~Circuit();
  Circuit(const Circuit&) = delete;
  Circuit& operator=(const Circuit&) = delete;

  // Time is kept in binary128; `time` is the nearest double after each change.
  double advanceTime(double delta);
  void resetTime();
  void saveTime();
  double restoreTime();

  Quad* timeQuad{};
  Quad* savedTimeQuad{};
  double time{};
  // Point at option values inside optionBlock.
  double* abstol{};
  double* vntol{};
  double* reltol{};
  double* reltolmin{};
  double* pointTol{};
  double* mosGmin{};
  double* oldMosGmin{};
  double* nomTemp{};
  std::int32_t* oldMosNoise{};
  std::int32_t* incrementalIteration{};
  std::int32_t* maxOrd{};
  std::int32_t precisionMode{}; // PrecisionMode
  double gmin{};
  alignas(16) Real80 integCoeffs[7];
  double timeStep{};
  double previousSteps[7]{}; // most recent first
  std::int32_t sweepAnalysisType{}; // AnalysisType of the results now produced
  std::int32_t analysisMode{};      // AnalysisType of the running job
  std::uint32_t mode{};             // flag word of the current load pass
  std::int32_t opAlternation{}; // analogue / event-driven pass of the operating point
  bool opPassActive{};          // set at every operating-point pass
  bool verilogConverged{};      // cleared by Verilog-connected devices that have not settled
  bool inPseudoTransient{};
  bool ptaStarted{}; // a pseudo-transient has run since the last reset
  bool realTimeNoise{};
  bool reportConvergenceFailures{};
  std::int32_t nonConvergedCount{};
  const char* currentInstanceName{};
  std::int32_t currentLine{};
  Real80* rhsImag{};
  Real80* rhs{};
  Real80* solution{};
  Quad* rhsQuad{};
  Quad* solutionQuad{};
  double sourceFactor{};
  double temperature{}; // kelvin
  double omega{};
  double* states[8]{};
  void** deviceTypeData{}; // numDeviceTypes entries
  std::int32_t numDeviceTypes{};
  std::int32_t initialBreakpoint{};
  double breakpointFloor{};
  std::int32_t integMethod{}; // 2 = Gear
  std::int32_t integOrder{};
  const OptionBlock* optionBlock{};
  DeviceDatabaseInterface* deviceDatabase{};
  OptionBlock* optionValues{}; // the same block, written and owned through this
  DEVmodel** modelLists{};       // numDeviceTypes list heads
  DEVmodel** parkedModelLists{}; // numDeviceTypes list heads
  ActiveDeviceTypes* activeDeviceTypes{};
  CKTnode* nodeList{};
  std::int32_t nodeCount{}; // equations handed out so far; 1 at creation (0 is ground)
  // Raised by each change of a node's convergence settings (tolerance, test
  // exclusion), so that per-equation copies of them know when to refresh.
  std::uint32_t nodeConvSettingsVersion{};
  // Backing storage of solution, rhs and rhsImag (owned).
  Real80* solutionStorage{};
  Real80* rhsStorage{};
  Real80* rhsImagStorage{};
  // Backing storage of rhsQuad and solutionQuad, precision mode 2 only (owned).
  Quad* rhsQuadStorage{};
  Quad* solutionQuadStorage{};
  YString* title{};
  Circ* description{};
  std::int32_t nodeCountHint{};
  JOB* currentJob{};
  JOB* sweepJob{};
  double pseudoTransientStart{};
  MatrixHandle matrix{};
  Real80* solutionImag{};
  Quad* savedSolutionQuad{};
  float* peakMagnitude{};
  double* convError{};
  double* convTolerance{};
  std::int32_t numStates{};
  std::int32_t predictorStateStart{};
  std::int32_t predictorStateCount{};
  std::intptr_t* predictorStates{}; // owned (new[]), predictorStateCount words
  std::uint32_t matrixFlags{};
  std::int32_t dcopStrategy{}; // 0 none, 1 Newton, 2 GMIN stepping, 3 source stepping, 4 pseudo-transient
  bool resetOrderRequested{};
  CircuitStatistics* statistics{};
  double lastAcceptedTime{};
  double attemptTime{}; // time of the present transient attempt
  double nextEventTime{};
  YVector<CktLocalData*> localData{}; // indexed by slot; null where never requested
  SparseSolver* solver{};             // owned; a DummySolver until setup
};

// 16-byte aligned, zero-filled allocation; freed with sp_Free16. Throws
// MemoryException when memory is exhausted.
void* allocAlignedZeroed(std::size_t bytes);

int CKTcreateCircuit(Circuit** out, DeviceDatabaseInterface* database, const YString& title, Circ* description,
                     int nodeCountHint);
int CKTresetCircuit(Circuit* circuit);
int CKTdeleteCircuit(Circuit* circuit);

// The current circuit of the calling thread: the newest live circuit that this
// thread created. Throws QuorvaneException {8, "There is no current circuit
// available"} when the thread has none.
void currentCircuit(Circuit** out);
bool hasCurrentCircuit();

// A temporary empty circuit for queries without a netlist.
class ScratchCircuit {
public:
  explicit ScratchCircuit(DeviceDatabaseInterface* database = nullptr);
  ~ScratchCircuit();
  ScratchCircuit(const ScratchCircuit&) = delete;
  ScratchCircuit& operator=(const ScratchCircuit&) = delete;
  Circuit* circuit() const { return circuit_; }
  operator Circuit*() const { return circuit_; }

private:
  Circuit* circuit_ = nullptr;
};
