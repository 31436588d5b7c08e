// Recording convergence failures on instances and nodes, and the trace
// entries of the convergence tests.
#include "devices/load/ConvFailRecording.h"

#include <cstring>
#include <mutex>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DEVinstance.h"
#include "devices/load/ConvFailContext.h"
#include "devices/load/ModeWord.h"

namespace {

constexpr int kStageGminStepping = 2;
constexpr int kStageSourceStepping = 3;

// Shared by every thread that records on an instance.
std::mutex& convFailLock() {
  static std::mutex lock;
  return lock;
}

// 1 DC operating point, 2 transient, 3 AC, 4 transient operating point; 0
// when the mode word names none of them.
int failureReason(std::uint32_t mode) {
  if (mode & modeDcOp)
    return 1;
  if (mode & modeTransient)
    return 2;
  if (mode & modeAc)
    return 3;
  if (mode & modeTransientOp)
    return 4;
  return 0;
}

} // namespace

void CKTrecordConvFail(Circuit* circuit, ConvFailRecord** record, const double* values, int code) {
  if (circuit->optionBlock->noConvReport)
    return;
  if (!*record)
    *record = new ConvFailRecord;
  ConvFailRecord& r = **record;
  const ConvFailContext* context = CKTconvFailContext(circuit);
  r.count += 1;
  double* set = context->secondSet ? r.secondSet : r.firstSet;
  if (values)
    std::memcpy(set, values, sizeof r.firstSet);
  const int stage = circuit->dcopStrategy;
  const CircuitStatistics* statistics = circuit->statistics;
  if (stage == kStageGminStepping || stage == kStageSourceStepping)
    r.firstSet[0] = context->steppingStep;
  else
    set[0] = circuit->time;
  if (int reason = failureReason(circuit->mode))
    r.reason = reason;
  r.analysisType = circuit->analysisMode;
  r.opStage = stage;
  r.kind = static_cast<std::uint8_t>(code & 0xff);
  r.iterationCount = statistics ? statistics->totalIterations : 0;
}

void devif_ReportConvFail(Circuit* circuit, DEVinstanceExt* ext, const double* values, int code) {
  // With reports off the instance is left without a record of rare fields.
  if (circuit->optionBlock->noConvReport)
    return;
  std::lock_guard<std::mutex> hold(convFailLock());
  CKTrecordConvFail(circuit, &ext->ensureRare().convFailRecord, values, code);
}

int devif_ReportConvDetail(Circuit* /*circuit*/, DEVinstanceExt* ext, YList<ConvTraceEntry>* list,
                           const double* values, int offset) {
  const DEVinstanceRare* rare = ext ? ext->rare() : nullptr;
  const ConvFailRecord* record = rare ? rare->convFailRecord : nullptr;
  if (!record)
    return 0;
  ConvTraceEntry entry{};
  std::memcpy(entry.values, values, sizeof entry.values);
  entry.index = record->baseIndex + offset;
  list->addHead(entry);
  return static_cast<int>(list->size());
}

ConvFailContext* CKTconvFailContext(Circuit* circuit) { return CKTlocalData<ConvFailContext>(circuit); }
