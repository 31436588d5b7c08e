// Analysis descriptors whose jobs do nothing, so that analysis lines can make
// jobs of every kind in tests and in the fuzz target.
#pragma once

#include "kernel/AnalysisJob.h"
#include "kernel/CircuitJobs.h"
#include "kernel/device/IFparamInfo.h"

class FakeJob : public JOB {
public:
  explicit FakeJob(Circuit* c) : JOB(c) {}
  bool isFinalStep(Circuit*) override { return true; }
  int getAnalysisType() override { return 0; }
};

inline JOB* createFakeJob(Circuit* c, int, const AnalysisDescriptor*) { return new FakeJob(c); }
inline void destroyFakeJob(JOB* job) { delete job; }

// A descriptor of that kind with the parameters given and their ask operation.
constexpr AnalysisDescriptor fakeDescriptor(std::int32_t kind, const char* name, std::int32_t parameterCount = 0,
                                            const IFparamInfo* parameters = nullptr,
                                            int (*ask)(JOB*, int, IFparamValue*, int) = nullptr) {
  return AnalysisDescriptor{kind,    name,    name,    parameterCount, parameters, createFakeJob, destroyFakeJob,
                            nullptr, ask,     nullptr, nullptr,        nullptr,    0};
}
