// A transient job over the passive devices and the test sources, run through
// the job driver with its written points recorded.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kernel/CircuitJobs.h"
#include "kernel/device/IFparamValue.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/RunContext.h"
#include "analysis/transient/TranJob.h"
#include "analysis/tests/RecordingRunControl.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace engine_test {

// Sets up a transient job on a passive circuit, runs it through the job driver and reads the
// written points back per node. A test adds its devices and sets the times first, then calls run,
// then trace. The context is kept as a member so that a paused run can be resumed with it.
struct TranRun {
  explicit TranRun(int conv = 0) : c(conv) {
    JOB* created = nullptr;
    CKTcreateJob(c, DescriptorTran, "Transient", &created, ".tran");
    job = dynamic_cast<TRANan*>(created);
  }
  int set(int id, double value) {
    IFparamValue v;
    v.setReal(value);
    return tranSetParam(job, id, &v);
  }
  // A tstep or tmax of 0 leaves that value to be derived from the span when the job is prepared.
  void times(double tstop, double tstep = 0, double tmax = 0) {
    set(2, tstop);
    set(3, tstep);
    set(4, tmax);
  }
  void uic() {
    IFparamValue v;
    v.setInteger(1);
    tranSetParam(job, 5, &v);
  }
  void initialCondition(const char* node, double value) {
    CKTnode* found = nullptr;
    CKTfindOrCreateNode(c, node, "", &found, NodeVisible);
    IFparamValue v;
    v.setReal(value);
    found->setParam(c, NodeParamIc, v);
  }
  int run() { return doJob(c, true, &context, nullptr, nullptr); }
  // The written values of a node, by time.
  std::vector<std::pair<double, double>> trace(const char* node) {
    // Node 0 is ground and has no written value, so node 1 is at index 0.
    const std::size_t index = static_cast<std::size_t>(c.node(node) - 1);
    std::vector<std::pair<double, double>> out;
    for (const WrittenPoint& p : control.points)
      out.emplace_back(p.x, p.values.at(index));
    return out;
  }

  RecordingRunControl control;
  passive_test::PassiveCircuit c;
  TRANan* job = nullptr;
  RunContext context;
};

} // namespace engine_test
