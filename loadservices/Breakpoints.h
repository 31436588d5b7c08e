// The circuit's transient breakpoint queue: requests merged, moved or dropped
// against their neighbours, device queues of periodic breakpoints, and the
// host services of the breakpoint family.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"
#include "kernel/Precision.h"
#include "platform/support/YRef.h"
#include "platform/support/YVector.h"

class Circuit;

struct BreakInfo {
  double time = 0.0;
  double spacing = 0.0; // 0: the job's minimum step
  std::uint8_t flag = 0; // soft breakpoint
  std::int32_t requestCount = 0;
  std::int32_t id = 0;
  const char* owner = nullptr;
};

struct BreakSpec {
  std::uint8_t flag = 0;
  std::uint8_t dropWhenClose = 0;
  const char* owner = nullptr;
  double spacing = 0.0; // 0 or less: the job's minimum step
};

struct SimpleBreakPoint {
  double time = 0.0;
  std::uint8_t flag = 0;
};

// A device's ring of periodic breakpoints; the device appends and sets
// *changed, the breakpoint store only peeks and pops.
struct BreakQueue {
  explicit BreakQueue(int capacity);

  // Adds at the end (a full ring doubles) and tells the consumer; a time that
  // is not finite is ignored.
  void append(double time, std::uint8_t flag);
  // Time of the k-th pending entry; 0 when there is none.
  double peek(int k) const;
  SimpleBreakPoint pop();

  YVector<SimpleBreakPoint> ring;
  std::int32_t readIndex = 0;
  std::int32_t count = 0;
  double spacing = 0.0;
  std::uint8_t dropWhenClose = 0;
  const char* owner = nullptr;
  bool* changed = nullptr; // the consumer's flag; null until the queue is added
};

class BreakPointData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "BreakPointData";
  explicit BreakPointData(Circuit* circuit);
  ~BreakPointData() override;

  BreakInfo* pending() { return entries.data() + consumedCount; }

  YVector<YRef<BreakQueue>> queues;
  YVector<BreakInfo> entries; // consumed entries first, then pending ones by time
  std::int32_t pendingCount = 0;
  std::int32_t lastId = 0;
  std::int32_t consumedCount = 0;
  bool changed = false;
  Circuit* circuit;
};

// 0, or E_PARMVAL (13) with *id = -1 for a time that is not finite.
int CKTsetBreak(Circuit* circuit, double time, int* id, const BreakSpec& spec);
int CKTclearBreak(Circuit* circuit, int id);
int CKTdropBreaksUpTo(Circuit* circuit, Quad time);
// Time of the index-th pending breakpoint: 0 for a negative index and
// +infinity past the end (id 0, flag 0, no owner, the job's minimum step).
double CKTgetBreak(Circuit* circuit, int index, int* id, std::uint8_t* flag, const char** owner, double* spacing);

int devif_SetBreak(Circuit* circuit, double time, int* id, const BreakSpec* spec);
int devif_ClearBreak(Circuit* circuit, int id);
// A time point near `time` inside or after the step just taken; false when
// the time lies earlier.
bool devif_SetTempBreak(Circuit* circuit, double time, const char* owner);
double devif_GetBreak(Circuit* circuit, int index, int* id, std::uint8_t* flag, const char** owner);
int devif_AddBreakTable(Circuit* circuit, const YRef<BreakQueue>& queue);
