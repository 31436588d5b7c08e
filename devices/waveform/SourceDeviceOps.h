// Device operations that the independent voltage and current sources share,
// written once over the source's instance record (which holds `posNode`,
// `negNode` and a `waveform` after its generic header).
#pragma once

#include <cstddef>
#include <new>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "loadservices/TranStepParams.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/support/DescriptorBasics.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/waveform/SourceParamTable.h"
#include "devices/waveform/SourceWaveform.h"

// A zeroed record with its header and an empty waveform; a variant starts with
// its kind chosen and `room` coefficients, `count` of them in use.
template <class Inst>
int sourceNewInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size,
                      int kind = waveDc, int room = 0, int count = 0) {
  DEVinstance* instance = DEVinstance::create(circuit, model, name, sizeof(Inst));
  if (!instance)
    return E_NOMEM;
  Inst* s = reinterpret_cast<Inst*>(instance);
  new (&s->waveform) SourceWaveform();
  if (kind != waveDc)
    s->waveform.startAs(kind, room, count);
  *out = instance;
  *size = static_cast<int>(sizeof(Inst));
  return OK;
}

// The DEVnewInstance of a source that starts as a variant of that kind.
template <class Inst, int Kind, int Room, int Count>
int sourceNewVariant(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  return sourceNewInstance<Inst>(circuit, model, name, out, size, Kind, Room, Count);
}

template <class Inst>
void sourceFreeInstance(Circuit*, DEVinstance* instance) {
  reinterpret_cast<Inst*>(instance)->waveform.~SourceWaveform();
  DEVinstance::destroy(instance);
}

// Generic fields, the instance multiplier, single elements and the waveform's
// parameters. An element index outside its list is refused.
template <class Inst>
int sourceParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  if (id < PARAM_ID_DEVICE)
    return setInstanceFieldOrMultiplier(circuit, id, value, instance);
  SourceWaveform& w = reinterpret_cast<Inst*>(instance)->waveform;
  if (select)
    return w.setElement(id - PARAM_ID_DEVICE, paramNumber(value), select->integer());
  return w.setParam(circuit, id - PARAM_ID_DEVICE, *value);
}

// The asks both sources answer alike: generic fields, list elements, the
// waveform's parameters, the nodes and the name.
template <class Inst>
int sourceAskShared(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select) {
  if (id < PARAM_ID_DEVICE) {
    // The field parameters ("res", "m", "$multiplier") are reals.
    const int result = devif_GetInstanceField(circuit, id, out, instance);
    if (result == OK)
      out->kind = IF_VALUE_REAL;
    return result;
  }
  Inst* s = reinterpret_cast<Inst*>(instance);
  if (select && select->integer() != -1)
    return s->waveform.askElement(id - PARAM_ID_DEVICE, out, select->integer());
  const int result = s->waveform.askParam(circuit, id - PARAM_ID_DEVICE, out);
  if (result != E_BADPARM)
    return result;
  switch (id) {
  case SRC_POS_NODE:
    out->setInteger(s->posNode);
    return OK;
  case SRC_NEG_NODE:
    out->setInteger(s->negNode);
    return OK;
  case SRC_NAME:
    out->setString(instance->name);
    return OK;
  default:
    return E_BADPARM;
  }
}

// The set-up pass at temperature time: generic defaults, then the waveform's
// own set-up; `sourceKind` names the source in messages.
template <class Inst>
int sourceTemperature(DEVmodel* models, Circuit* circuit, const char* sourceKind) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      reinterpret_cast<Inst*>(instance)->waveform.setUp(circuit, instance->name, sourceKind);
    }
  return OK;
}

// At every transient start every waveform is prepared with the run's step
// settings; the first failure is returned.
template <class Inst>
int sourceResetHistory(Circuit* circuit, DEVmodel* models, bool) {
  TransientStepAccess* job = CKTtransientJob(circuit);
  TranStepParams* step = job ? job->stepSettings() : nullptr;
  if (!step)
    return OK;
  int first = OK;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      const int result = reinterpret_cast<Inst*>(instance)->waveform.prepare(circuit, instance->name, *step);
      if (result && !first)
        first = result;
    }
  return first;
}

inline void sourceWeight(Circuit*, DEVinstance*, double* weight) { *weight = 0.03; }

// The fields and operations that the voltage and current sources (and their
// variants) set alike; `sourceKind` names the source in messages.
template <class Inst, const char* SourceKind>
void describeIndependentSource(SPICEdev& d, const DeviceBasics& basics, DEVnewInstanceFn newInstance) {
  describeDevice(d, basics);
  d.DEVresetHistory = sourceResetHistory<Inst>;
  d.DEVtemperature = [](DEVmodel* models, Circuit* circuit, const SPICEdev*) {
    return sourceTemperature<Inst>(models, circuit, SourceKind);
  };
  d.DEVgroupLoad = noGroupLoad;
  d.DEVnewInstance = newInstance;
  d.DEVfreeInstance = sourceFreeInstance<Inst>;
  d.DEVweight = sourceWeight;
  d.DEVadvancedIteration = linearDeviceAdvancedIteration;
}
