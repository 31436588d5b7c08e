// The description of a result group that an analysis opens, and the
// operations through which analyses hand their points to run control.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/SigInfo.h"
#include "platform/support/InstalledTable.h"
#include "platform/support/QzException.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"
#include "platform/results/DivisionData.h"

class Circ;
class Circuit;
class IFparamValue;
class RunContext;
class RunDesc;
class Simulation;
class SimulatorStatusInterface;

// Thrown by run control's writers when no data buffer can be had.
class SimDataBufferException : public QzException {
public:
  explicit SimDataBufferException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const char* name() const noexcept override { return "SimDataBufferException"; }

private:
  std::string message_;
};

class AnalysisOutput {
public:
  AnalysisOutput(Circuit* circuit, bool localData, int signalCount, const DivisionData* division);

  // Opens the result group; 0, or 34 when the output cannot be initialised
  // (the error has been reported). The opened run descriptor comes back in
  // `runDesc` and the group's name in `groupName`.
  int begin(Simulation* simulation, RunDesc* given);

  Circuit* circuit;
  bool localData;
  YVector<SigInfo> signals;
  DivisionData division;
  Circ* description = nullptr;
  std::int32_t dataTypes[3] = {0, 0, 0};
  RunDesc* runDesc = nullptr;
  std::int32_t analysisType = 0;
  // The marks of an operating-point group: skipped when appending to a named
  // group, holds an operating point, keeps a data file of its own (not the run's).
  bool flags[3] = {false, false, false};
  bool sweptValue = false;
  std::int32_t runKind = 0;
  YString groupName;
  YString dcOpGroupName;
  YString analysisName;
  YString independentName;
  YString userRunName;
  // The group of an analysis that ran to its end and now goes on (a
  // transient continued to a later stop time): its vectors take the new
  // points as the continuation of their curves. Empty for a new group.
  YString continuedGroup;
  // The selection mode (below 2 with the terminal and pin currents, 2 the
  // analysis's own vectors only) and the data kind the job keeps.
  std::int32_t integers[2] = {0, 0};
};

// What run control provides; it installs one table at start-up.
struct RunControlServices {
  SimulatorStatusInterface* (*statusInterfaceOf)(Simulation* simulation);
  int (*stopPoll)(RunDesc* runDesc, Simulation* simulation, int pauseAllowed, double time);
  int (*beginOutput)(AnalysisOutput* output, Simulation* simulation, RunDesc* given);
  int (*writePoint)(Circuit* circuit, RunDesc* runDesc, double x, const IFparamValue* record, bool a, bool b);
  void (*addDivision)(Circuit* circuit, RunDesc* runDesc, const DivisionData* division);
  int (*endGroup)(RunDesc* runDesc, Simulation* simulation, RunContext* context);
  void (*updateProbes)(RunDesc* runDesc, Circuit* circuit);
  int (*writeVectorValues)(Circuit* circuit, RunDesc* runDesc, const char* vectorName, const double* x,
                           const double* y, int count);
  RunDesc* (*newRunDesc)(bool localData);
  void (*deleteRunDesc)(RunDesc* runDesc);
  // Whether writing a point reads its node values; without it, always.
  bool (*readsNodeValues)(RunDesc* runDesc);
  // The times the run descriptor's writers had to wait for a free block.
  std::int64_t (*writeBufferFaults)(RunDesc* runDesc);
  // Hands every vector's buffered points to the results, so that they can
  // be evaluated before the group ends.
  void (*flushVectors)(RunDesc* runDesc);
};

// Installs a table while the object lives.
using RunControlServicesRegistration = InstalledTable<RunControlServices>::Registration;

// The simulation's status interface; the inert one without run control or a
// simulation. Never null.
SimulatorStatusInterface* statusInterfaceOf(Simulation* simulation);
// The abort and pause check: 0 go on, 1 pause, 46 abort; 0 without run control.
int stopPoll(RunDesc* runDesc, Simulation* simulation, int pauseAllowed, double time);
// 0 when there is no run descriptor or the point was written; 66 when the
// write failed. May throw SimDataBufferException.
int outputWritePoint(Circuit* circuit, RunDesc* runDesc, double x, const IFparamValue* record, bool a, bool b);
// Whether outputWritePoint reads the node values of the record; false without
// a run descriptor or run control.
bool outputReadsNodeValues(RunDesc* runDesc);
void outputAddDivision(Circuit* circuit, RunDesc* runDesc, const DivisionData* division);
// Ends the run descriptor's group (nothing without one); 0.
int outputEndGroup(RunDesc* runDesc, Simulation* simulation, RunContext* context);
void outputUpdateProbes(RunDesc* runDesc, Circuit* circuit);
// The times the run descriptor's writers had to wait for a free block of
// the sink's pool; 0 without a run descriptor or run control.
std::int64_t outputWriteBufferFaults(RunDesc* runDesc);
void outputFlushVectors(RunDesc* runDesc);
int outputWriteVectorValues(Circuit* circuit, RunDesc* runDesc, const char* vectorName, const double* x,
                            const double* y, int count);

// A run descriptor of an analysis's own, made on first use and deleted with the holder.
class LazyRunDesc {
public:
  explicit LazyRunDesc(bool localData) : localData_(localData) {}
  ~LazyRunDesc();
  LazyRunDesc(const LazyRunDesc&) = delete;
  LazyRunDesc& operator=(const LazyRunDesc&) = delete;

  RunDesc* get();

private:
  RunDesc* runDesc_ = nullptr;
  bool localData_;
};
