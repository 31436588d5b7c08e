// The result-group description and the dispatch of the output operations to
// the table that run control installs.
#include "analysis/job/AnalysisOutput.h"

#include "kernel/SimErrorCode.h"
#include "analysis/reports/SimulatorStatusInterface.h"

namespace {

// Forwards output operations to the table run control has installed, fetching it on each call
// instead of keeping a pointer. A missing table or entry gives a neutral result, not a call
// through null; writing vector values is the exception and reports 2. An analysis opens its group
// with begin, passes the resulting runDesc to the point writer and finally ends the group.
const RunControlServices* services() { return InstalledTable<RunControlServices>::get(); }

} // namespace

// A negative signalCount gives an empty signal vector, and a null divisionData gives a default
// DivisionData.
AnalysisOutput::AnalysisOutput(Circuit* owner, bool local, int signalCount, const DivisionData* divisionData)
    : circuit(owner), localData(local), signals(static_cast<std::size_t>(signalCount > 0 ? signalCount : 0)),
      division(divisionData ? *divisionData : DivisionData()) {}

int AnalysisOutput::begin(Simulation* simulation, RunDesc* given) {
  const RunControlServices* table = services();
  // Without a beginOutput entry the caller's descriptor is adopted as it is and groupName stays
  // unset.
  if (!table || !table->beginOutput) {
    runDesc = given;
    return OK;
  }
  return table->beginOutput(this, simulation, given);
}

SimulatorStatusInterface* statusInterfaceOf(Simulation* simulation) {
  const RunControlServices* table = services();
  SimulatorStatusInterface* status = table && table->statusInterfaceOf ? table->statusInterfaceOf(simulation) : nullptr;
  // Also covers a table function that returns null, so callers can use the result unchecked.
  return status ? status : inertStatusObject();
}

int stopPoll(RunDesc* runDesc, Simulation* simulation, int pauseAllowed, double time) {
  const RunControlServices* table = services();
  return table && table->stopPoll ? table->stopPoll(runDesc, simulation, pauseAllowed, time) : OK;
}

int outputWritePoint(Circuit* circuit, RunDesc* runDesc, double x, const IFparamValue* record, bool a, bool b) {
  const RunControlServices* table = services();
  if (!runDesc || !table || !table->writePoint)
    return OK;
  return table->writePoint(circuit, runDesc, x, record, a, b);
}

bool outputReadsNodeValues(RunDesc* runDesc) {
  const RunControlServices* table = services();
  // These conditions must match those of outputWritePoint: where no point would be written, no
  // node values are read.
  if (!runDesc || !table || !table->writePoint)
    return false;
  // A table without this entry counts as reading the values, so a caller does not skip preparing
  // values that a writer may need.
  return !table->readsNodeValues || table->readsNodeValues(runDesc);
}

void outputAddDivision(Circuit* circuit, RunDesc* runDesc, const DivisionData* division) {
  const RunControlServices* table = services();
  if (table && table->addDivision)
    table->addDivision(circuit, runDesc, division);
}

int outputEndGroup(RunDesc* runDesc, Simulation* simulation, RunContext* context) {
  const RunControlServices* table = services();
  if (runDesc && table && table->endGroup)
    table->endGroup(runDesc, simulation, context);
  return OK;
}

void outputUpdateProbes(RunDesc* runDesc, Circuit* circuit) {
  const RunControlServices* table = services();
  if (runDesc && table && table->updateProbes)
    table->updateProbes(runDesc, circuit);
}

std::int64_t outputWriteBufferFaults(RunDesc* runDesc) {
  const RunControlServices* table = services();
  return runDesc && table && table->writeBufferFaults ? table->writeBufferFaults(runDesc) : 0;
}

void outputFlushVectors(RunDesc* runDesc) {
  const RunControlServices* table = services();
  if (runDesc && table && table->flushVectors)
    table->flushVectors(runDesc);
}

int outputWriteVectorValues(Circuit* circuit, RunDesc* runDesc, const char* vectorName, const double* x,
                            const double* y, int count) {
  const RunControlServices* table = services();
  // A null run descriptor is not filtered here, unlike in outputWritePoint; it is passed on to the
  // table's function.
  if (!table || !table->writeVectorValues)
    return 2;
  return table->writeVectorValues(circuit, runDesc, vectorName, x, y, count);
}

// The descriptor came from newRunDesc, so it goes back through deleteRunDesc; if get() never made
// one, nothing is deleted.
LazyRunDesc::~LazyRunDesc() {
  const RunControlServices* table = services();
  if (runDesc_ && table && table->deleteRunDesc)
    table->deleteRunDesc(runDesc_);
}

RunDesc* LazyRunDesc::get() {
  const RunControlServices* table = services();
  // Later calls return the same descriptor, which the holder still owns. If none could be made,
  // the next call tries again.
  if (!runDesc_ && table && table->newRunDesc)
    runDesc_ = table->newRunDesc(localData_);
  return runDesc_;
}
