// A swept analysis job (AC, DC, noise, transfer function) over the passive
// devices and the real independent sources, set by keyword as the reader
// sets it and run through the job driver with its output recorded.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "kernel/CircuitJobs.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/RunContext.h"
#include "analysis/tests/RecordingRunControl.h"
#include "devices/isrc/IsrcInstance.h"
#include "devices/tests/PassiveTestCircuit.h"
#include "devices/vsrc/VsrcInstance.h"

namespace engine_test {

// Names the source devices so that their loaders are linked in and installed.
inline const SPICEdev* const kSweptTestSources[] = {&Vsource_dev, &Isource_dev};

// Sets a job parameter by keyword; the result code.
inline int setJobParam(JOB* job, const char* keyword, IFparamValue& value) {
  const IFparamInfo* info = nullptr;
  if (!job->findParam(keyword, &info))
    return -1;
  return job->setParam(info->id, &value);
}
inline int setJobParam(JOB* job, const char* keyword, double value) {
  IFparamValue v;
  v.setReal(value);
  return setJobParam(job, keyword, v);
}
inline int setJobParam(JOB* job, const char* keyword, const char* text) {
  IFparamValue v;
  v.setString(text);
  return setJobParam(job, keyword, v);
}
inline int setJobFlag(JOB* job, const char* keyword) {
  IFparamValue v;
  v.setInteger(1);
  return setJobParam(job, keyword, v);
}
inline int setJobParam(JOB* job, const char* keyword, const std::vector<double>& values) {
  RefArray<double> vector(values.size());
  std::size_t k = 0;
  for (double x : values)
    vector.data()[k++] = x;
  IFparamValue v;
  v.setRealVector(vector);
  return setJobParam(job, keyword, v);
}

// "TA": a device that only answers the acceptance of DC sweep points (not of
// operating points), with the scripted results in order, then 0; it notes
// whether the job was on its final point at each.
inline std::deque<int>& acceptanceScript() {
  static std::deque<int> script;
  return script;
}
inline std::vector<int>& finalStepAnswers() {
  static std::vector<int> answers;
  return answers;
}
inline int scriptedAcceptance(Circuit* circuit, DEVmodel*, bool operatingPoint, DEVmodel**) {
  if (!operatingPoint)
    finalStepAnswers().push_back(devif_IsFinalStep(circuit));
  if (operatingPoint || acceptanceScript().empty())
    return 0;
  const int result = acceptanceScript().front();
  acceptanceScript().pop_front();
  return result;
}
struct AcceptanceDevice : SPICEdev {
  AcceptanceDevice() {
    name = "TA";
    description = "TA";
    terms = 0;
    instSize = sizeof(DEVinstance);
    modelSize = sizeof(DEVmodel);
    DEVacceptOp = scriptedAcceptance;
  }
};
// Adds the acceptance device to the test database once.
struct AcceptanceDeviceInstalled {
  AcceptanceDeviceInstalled() {
    static AcceptanceDevice device;
    static const bool added = (passive_test::PassiveCircuit::database().addDevice(&device), true);
    (void)added;
    acceptanceScript().clear();
    finalStepAnswers().clear();
  }
};

struct SweptRun {
  // A job of the descriptor kind, made as the reader makes it.
  JOB* create(int kind, const char* title) {
    JOB* job = nullptr;
    CKTcreateJob(c, kind, title, &job, title);
    return job;
  }
  DEVinstance* resistor(const char* name, const char* a, const char* b, double r) {
    DEVinstance* instance = c.add("Resistor", name, {a, b});
    c.set(instance, "resistance", r);
    return instance;
  }
  DEVinstance* source(const char* device, const char* name, const char* p, const char* n, double dc, double ac) {
    DEVinstance* instance = c.add(device, name, {p, n});
    c.set(instance, "dc", dc);
    c.set(instance, "ac", {ac, 0.0});
    return instance;
  }
  int run() { return doJob(c, true, &context, nullptr, nullptr); }
  // The written values of a node, one per point.
  std::vector<double> trace(const char* node) {
    const std::size_t index = static_cast<std::size_t>(c.node(node) - 1);
    std::vector<double> out;
    for (const WrittenPoint& p : control.points)
      out.push_back(p.values.at(index));
    return out;
  }
  std::vector<double> xs() const {
    std::vector<double> out;
    for (const WrittenPoint& p : control.points)
      out.push_back(p.x);
    return out;
  }

  RecordingRunControl control;
  AcceptanceDeviceInstalled acceptance;
  passive_test::PassiveCircuit c;
  RunContext context;
};

} // namespace engine_test
