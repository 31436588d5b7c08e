// The instance parameters every MOSFET level shares: their given flags, the
// leading rows of the instance table (the settable ones, the power and the
// four terminal currents), the defaults an instance takes from its model and
// the options, and the set of "ic".
#pragma once

#include <cstddef>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"

enum MosInstanceGiven : int {
  mosGivenOff,
  mosGivenMultiplier,
  mosGivenAd,
  mosGivenAs,
  mosGivenDtemp,
  mosGivenIcvbs,
  mosGivenIcvds,
  mosGivenIcvgs,
  mosGivenL,
  mosGivenM,
  mosGivenNrb,
  mosGivenNrd,
  mosGivenNrg,
  mosGivenNrs,
  mosGivenPd,
  mosGivenPs,
  mosGivenTemp,
  mosGivenW,
  mosGivenIc,
  mosInstanceGivenCount
};

// The asked power row's identifier at every level.
inline constexpr int kMosPower = 20001;

template <class Record> constexpr int mosGivenFlagId(int index) {
  return paramFieldId(offsetof(Record, given)) + index;
}

#define MOS_SET_ROW(Instance, keyword, field, value, index)                                                        \
  {keyword, paramFieldId(offsetof(Instance, field)), 0x3004, "PT_UNKNOWN", realDefault(value),                      \
   mosGivenFlagId<Instance>(index), 0, 0, ""}
#define MOS_ASK_ROW(keyword, id, unit) {keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, ""}

// The settable rows with "ic" at its identifier, then the power and the
// terminal currents up to "IB". A level's asked rows follow.
#define MOS_LEADING_INSTANCE_ROWS(Instance, icId)                                                                  \
  {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), mosGivenFlagId<Instance>(mosGivenOff),   \
   0, 0, ""},                                                                                                      \
      {"$multiplier", kParamMultiplier,   0x213004, "PT_NONE", realDefault(1),                                     \
       mosGivenFlagId<Instance>(mosGivenMultiplier), 0, 0, ""},                                                    \
      MOS_SET_ROW(Instance, "ad", ad, 0, mosGivenAd), MOS_SET_ROW(Instance, "as", as, 0, mosGivenAs),              \
      MOS_SET_ROW(Instance, "dtemp", dtemp, 0, mosGivenDtemp),                                                     \
      MOS_SET_ROW(Instance, "icvbs", icvbs, 0, mosGivenIcvbs),                                                     \
      MOS_SET_ROW(Instance, "icvds", icvds, 0, mosGivenIcvds),                                                     \
      MOS_SET_ROW(Instance, "icvgs", icvgs, 0, mosGivenIcvgs), MOS_SET_ROW(Instance, "l", l, 0, mosGivenL),        \
      MOS_SET_ROW(Instance, "m", m, 1, mosGivenM), MOS_SET_ROW(Instance, "nrb", nrb, 0, mosGivenNrb),              \
      MOS_SET_ROW(Instance, "nrd", nrd, 0, mosGivenNrd), MOS_SET_ROW(Instance, "nrg", nrg, 0, mosGivenNrg),        \
      MOS_SET_ROW(Instance, "nrs", nrs, 0, mosGivenNrs), MOS_SET_ROW(Instance, "pd", pd, 0, mosGivenPd),           \
      MOS_SET_ROW(Instance, "ps", ps, 0, mosGivenPs), MOS_SET_ROW(Instance, "temp", temp, 27, mosGivenTemp),       \
      MOS_SET_ROW(Instance, "w", w, 0, mosGivenW),                                                                 \
      {"ic", icId, 0x12104, "PT_UNKNOWN", realDefault(0), mosGivenFlagId<Instance>(mosGivenIc), 0, 0, ""},         \
      MOS_ASK_ROW("Power", kMosPower, "PT_WATT"),                                                                  \
      MOS_ASK_ROW("ID", static_cast<int>(offsetof(Instance, ID)), "PT_AMP"),                                       \
      MOS_ASK_ROW("IG", static_cast<int>(offsetof(Instance, IG)), "PT_AMP"),                                       \
      MOS_ASK_ROW("IS", static_cast<int>(offsetof(Instance, IS)), "PT_AMP"),                                       \
      MOS_ASK_ROW("IB", static_cast<int>(offsetof(Instance, IB)), "PT_AMP")

// The instance's length and width from its model, and its areas, perimeters
// and squares from the options, where not given.
template <class Instance, class Model> void mosApplyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  devif_DefaultInstanceFields(circuit, instance);
  Instance& d = *reinterpret_cast<Instance*>(instance);
  const Model& model = *reinterpret_cast<const Model*>(instance->model);
  const OptionBlock& options = *circuit->optionBlock;
  if (!d.given[mosGivenL])
    d.l = model.lmod;
  if (!d.given[mosGivenW])
    d.w = model.wmod;
  const struct {
    double* field;
    int index;
    double option;
  } fromOptions[] = {{&d.ad, mosGivenAd, options.defad},   {&d.as, mosGivenAs, options.defas},
                     {&d.pd, mosGivenPd, options.defpd},   {&d.ps, mosGivenPs, options.defps},
                     {&d.nrd, mosGivenNrd, options.defnrd}, {&d.nrs, mosGivenNrs, options.defnrs}};
  for (const auto& f : fromOptions)
    if (!d.given[f.index])
      *f.field = f.option;
}

// The instance set, whose "ic" row stands at `icId`: vds, then vgs, then vbs.
template <class Instance>
int mosSetInstance(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select,
                   int icId) {
  if (id != icId)
    return genericInstanceParam<Instance>(circuit, id, value, instance, select);
  Instance& d = *reinterpret_cast<Instance*>(instance);
  const RefArray<double>* values = value->realVectorOrNull();
  const std::size_t count = values ? values->size() : 0;
  if (count < 1 || count > 3)
    return E_BADPARM;
  d.icvds = (*values)[0];
  d.given[mosGivenIcvds] = 1;
  if (count >= 2) {
    d.icvgs = (*values)[1];
    d.given[mosGivenIcvgs] = 1;
  }
  if (count == 3) {
    d.icvbs = (*values)[2];
    d.given[mosGivenIcvbs] = 1;
  }
  return OK;
}

// The instance set as a descriptor operation, "ic" at `icId`.
template <class Instance, int icId>
int mosInstanceParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return mosSetInstance<Instance>(circuit, id, value, instance, select, icId);
}
