// The analysis descriptor table and the job slots of a circuit.
#include "kernel/CircuitJobs.h"

#include <atomic>
#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"

namespace {

// A null slot means that no analysis is registered at that index. The slots are atomic, so a
// lookup can run while a registration swaps one.
std::atomic<const AnalysisDescriptor*> descriptorTable[kAnalysisDescriptorCount];

int descriptorKindOf(const JOB* job) {
  const AnalysisDescriptor* d = analysisDescriptor(job->analysisIndex);
  return d ? d->kind : -1;
}

} // namespace

// An index out of range gives null just like an empty slot, so callers need a single test.
const AnalysisDescriptor* analysisDescriptor(int index) {
  return index >= 0 && index < kAnalysisDescriptorCount ? descriptorTable[index].load() : nullptr;
}

// Remembers the descriptor it displaces, and the destructor puts that one back. Registrations of
// the same index must therefore end in reverse order: if B replaced A, B must go first, or A's
// descriptor is stored again after A has ended.
AnalysisDescriptorRegistration::AnalysisDescriptorRegistration(int index, const AnalysisDescriptor* descriptor)
    : index_(index) {
  assert(index >= 0 && index < kAnalysisDescriptorCount);
  previous_ = descriptorTable[index].exchange(descriptor);
}

AnalysisDescriptorRegistration::~AnalysisDescriptorRegistration() { descriptorTable[index_].store(previous_); }

// Uses the first registered descriptor of the wanted kind. When there is none, neither the job
// slots nor the output pointer are touched.
int CKTcreateJob(Circuit* circuit, int kind, const char* jobName, JOB** out, const char* analysisLine) {
  for (int index = 0; index < kAnalysisDescriptorCount; ++index) {
    const AnalysisDescriptor* d = analysisDescriptor(index);
    if (!d || d->kind != kind)
      continue;
    JOB* job = d->create(circuit, index, d);
    *out = job;
    // The descriptor may attach the job to a circuit other than the one passed in; the names and
    // the slot must then come from that circuit.
    Circuit* owner = job->circuit ? job->circuit : circuit;
    job->jobName = jobName ? CKTinternName(owner, jobName) : nullptr;
    job->analysisIndex = index;
    // A stored copy: the caller's text may go before the job does.
    job->analysisLine = analysisLine ? CKTinternName(owner, analysisLine) : nullptr;
    // A sweep has a slot of its own, so it can exist beside the analysis it accompanies. Each slot
    // owns one job, and the old one is destroyed only after its successor has been created.
    JOB*& slot = kind == DescriptorSweep ? owner->sweepJob : owner->currentJob;
    CKTdestroyJob(slot);
    slot = job;
    return OK;
  }
  return E_NOTFOUND;
}

const IFparamInfo kJobIdParamInfo{
    "id", kJobIdParam, IF_STRING | IF_ASK | IF_SET, "PT_UNKNOWN", IFparamDefault::ofInteger(0), -1, 0, 0, nullptr};

bool JOB::findParam(const char* name, const IFparamInfo** out) const {
  // Tested before the descriptor, so "id" is found even for a job without one and hides a
  // descriptor parameter of the same name. Passing a null out merely asks whether the name exists.
  if (name && sp_EqualNoCase(name, kJobIdParamInfo.keyword)) {
    if (out)
      *out = &kJobIdParamInfo;
    return true;
  }
  const AnalysisDescriptor* d = analysisDescriptor(analysisIndex);
  if (!d || !name)
    return false;
  for (int i = 0; i < d->numParms; ++i) {
    if (d->parms[i].keyword && sp_EqualNoCase(d->parms[i].keyword, name)) {
      if (out)
        *out = &d->parms[i];
      return true;
    }
  }
  return false;
}

int JOB::askParam(int id, IFparamValue* value) {
  const AnalysisDescriptor* d = analysisDescriptor(analysisIndex);
  if (!d || !d->askQuest)
    return E_BADPARM;
  if (id >= kJobIdParam) {
    value->setString(label);
    return OK;
  }
  return d->askQuest(this, id, value, analysisIndex);
}

// Identifiers from kJobIdParam upwards set the label here; smaller ones go to the descriptor's
// handler.
int JOB::setParam(int id, IFparamValue* value) {
  if (id >= kJobIdParam) {
    // Only a text has a text to keep; the caller's copy may go first.
    if (value->kind != IF_VALUE_STRING)
      return E_BADPARM_TYPE;
    // A null string clears the label.
    label = value->string() ? CKTinternName(circuit, value->string()) : nullptr;
    return OK;
  }
  const AnalysisDescriptor* d = analysisDescriptor(analysisIndex);
  if (!d || !d->setParm)
    return E_BADPARM;
  return d->setParm(this, id, value, d);
}

// Gives 0.0 for a missing job, an unknown name, a failed ask or a parameter that is not numeric,
// so callers cannot tell these from a true zero.
double JOB::paramAsReal(JOB* job, const char* name) {
  const IFparamInfo* info = nullptr;
  IFparamValue value;
  if (!job || !job->findParam(name, &info) || job->askParam(info->id, &value) != OK)
    return 0.0;
  // The declared type decides which payload member is read.
  if (info->isFlag() || info->isInteger())
    return value.payload.integer;
  if (info->isReal())
    return value.payload.real;
  return 0.0;
}

// Truncation is towards zero: 2.9 gives 2 and -2.9 gives -2.
int JOB::paramAsInteger(JOB* job, const char* name) {
  // Exact for flags and integers; a real is truncated.
  return static_cast<int>(paramAsReal(job, name));
}

int CKTfindJob(Circuit* circuit, JOB** out, int kind) {
  if (out)
    *out = nullptr;
  JOB* found = nullptr;
  // The current job is tried first, and DescriptorAny accepts it whatever its kind; the sweep job
  // has to match by kind.
  if (circuit->currentJob && (kind == DescriptorAny || descriptorKindOf(circuit->currentJob) == kind))
    found = circuit->currentJob;
  else if (circuit->sweepJob && descriptorKindOf(circuit->sweepJob) == kind)
    found = circuit->sweepJob;
  if (!found)
    return E_NOTFOUND;
  if (out)
    *out = found;
  return OK;
}

void CKTdestroyJob(JOB* job) {
  if (!job)
    return;
  // The descriptor that created the job may need its own way to destroy it, so analysisIndex must
  // still be valid here.
  const AnalysisDescriptor* d = analysisDescriptor(job->analysisIndex);
  if (d && d->destroy)
    d->destroy(job);
  else
    delete job;
}

// Only the current job is asked; a circuit that has just a sweep job gives 0.
int devif_IsFinalStep(Circuit* circuit) {
  return circuit->currentJob ? static_cast<int>(circuit->currentJob->isFinalStep(circuit)) : 0;
}
