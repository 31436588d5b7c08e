// The circuit's Newton iteration record: iteration count, largest solution,
// and the marks and names of the discontinuities that devices report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "kernel/CktLocalData.h"
#include "kernel/solver/SparseSolver.h"
#include "platform/support/ReplacingFile.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class Circuit;

class IterationData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "IterationData";
  explicit IterationData(Circuit*) {}
  ~IterationData() override;

  // Phase 0 reserves one state entry for the discontinuity mark.
  bool onJobPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler) override;
  // Clears the mark in states[0] and the names; start of every Newton pass.
  void beginIteration(Circuit* circuit);

  double maxAbsSolution = 0.0;
  std::int32_t iterationCount = 0;
  // The matrix dump, put in place of the file at its path at the end of the run.
  std::unique_ptr<ReplacingFile> matrixDump;
  YVector<ElementReadback> elementList;
  YList<const char*> discontinuities; // newest first; names outlive the pass
  std::int32_t stateSlot = -1;
};

void CKTreportDiscontinuity(Circuit* circuit, const char* instanceName);
void devif_ReportDiscontinuity(Circuit* circuit, const char* instanceName);
// True when a discontinuity mark is set at the present point or any of the
// integOrder + 1 accepted points before it.
bool CKThasDiscontinuity(Circuit* circuit);
// The reported names, each once (compared without case): one name replaces
// `out`, several are added at its front, none leaves it unchanged.
void CKTgetDiscontinuityNames(Circuit* circuit, YList<YString>& out);
