// The Newton iteration record and the discontinuity reports of devices.
#include "loadservices/IterationData.h"

#include <string_view>

#include "kernel/Circuit.h"
#include "kernel/expr/ExpressionServices.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/YHashTable.h"

namespace {

// Created for every circuit so that each job reserves its mark.
LocalDataRegistration registration(
    IterationData::kLocalDataName, [](Circuit* c) -> CktLocalData* { return new IterationData(c); },
    &localDataSlot<IterationData>());

// Conditionals in expressions report their steps through the kernel, which
// cannot call up into this library.
void installExpressionDiscontinuity(void*) { installDiscontinuityService(&CKTreportDiscontinuity); }
const AutoFunc kInstallExpressionDiscontinuity("Init", installExpressionDiscontinuity,
                                               "installExpressionDiscontinuity");

} // namespace

// Commits the dump when the circuit's record is destroyed; the pointer is null when no dump was
// opened.
IterationData::~IterationData() {
  if (matrixDump)
    matrixDump->commit();
}

bool IterationData::onJobPhase(Circuit* circuit, JOB*, int phase, MessageHandler*) {
  // The mark takes the next free state index: with 12 states counted so far it gets slot 12, and
  // numStates becomes 13.
  if (phase == 0)
    stateSlot = circuit->numStates++;
  return true;
}

// Only the present point is cleared. Marks in the older state vectors must survive, since
// CKThasDiscontinuity looks back at them. Without a reserved slot there is nothing to reset.
void IterationData::beginIteration(Circuit* circuit) {
  if (stateSlot < 0)
    return;
  circuit->states[0][stateSlot] = 0.0;
  discontinuities.clear();
}

void CKTreportDiscontinuity(Circuit* circuit, const char* instanceName) {
#pragma omp critical
  {
    // The mark and the name list are shared by the whole circuit, so concurrent reports have to
    // take turns. The list keeps the pointer itself, not a copy of the text.
    IterationData* data = CKTlocalData<IterationData>(circuit);
    if (data && data->stateSlot >= 0) {
      circuit->states[0][data->stateSlot] = 1.0;
      data->discontinuities.addHead(instanceName ? instanceName : "");
    }
  }
}

void devif_ReportDiscontinuity(Circuit* circuit, const char* instanceName) {
  CKTreportDiscontinuity(circuit, instanceName);
}

bool CKThasDiscontinuity(Circuit* circuit) {
  IterationData* data = CKTlocalData<IterationData>(circuit);
  if (!data || data->stateSlot < 0)
    return false;
  // At order 2 this looks at vectors 0 to 3, and at order 6 the cap of 8 is just reached. Vectors
  // that are not allocated are skipped.
  for (int k = 0; k <= circuit->integOrder + 1 && k < 8; ++k)
    if (circuit->states[k] && circuit->states[k][data->stateSlot] != 0.0)
      return true;
  return false;
}

void CKTgetDiscontinuityNames(Circuit* circuit, YList<YString>& out) {
  IterationData* data = CKTlocalData<IterationData>(circuit);
  if (!data || data->discontinuities.isEmpty())
    return;
  YHashTable<YString, bool> names(101);
  for (const char* name : data->discontinuities)
    if (!names.find(YString(name)))
      names.add(YString(name), true);
  // Several reports of one instance count as a single name, and the newest report supplies its
  // spelling. With more names, their order in the output follows the hash table, not the order of
  // the reports.
  if (names.size() == 1) {
    out.clear();
    out.add(YString(data->discontinuities.first()));
    return;
  }
  names.forEach([&out](const YString& name, bool) { out.addHead(name); });
}
