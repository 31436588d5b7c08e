// The model table and defaults every MOSFET level shares: its rows (the
// level's reals with "nmos" and "pmos" between them, then its aliases), the
// charge-model variant's flags, and the defaults a model takes from the
// options and from itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/mos/MosInstanceParams.h"
#include "devices/mos/MosModelRecord.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/support/ParamRows.h"

#define MOS_MODEL_ROW(Model, flag, keyword, field, value, flags, lower, upper)                                     \
  {keyword, paramFieldId(offsetof(Model, field)), flags, "PT_UNKNOWN", realDefault(value),                          \
   mosGivenFlagId<Model>(flag##field), lower, upper, ""},
#define MOS_CHARGE_MODEL_ROW(Model, flag, keyword, field, value, flags, lower, upper)                              \
  MOS_MODEL_ROW(Model, flag, keyword, field, value, mosChargeModelFlags(keyword, flags), lower, upper)
#define MOS_ALIAS_ROW(Model, flag, keyword, field, value)                                                          \
  {keyword, paramFieldId(offsetof(Model, field)), 0x13004, "PT_UNKNOWN", realDefault(value),                        \
   mosGivenFlagId<Model>(flag##field), 0, 0, ""},
#define MOS_TYPE_ROW(Model, keyword, id, givenIndex)                                                               \
  {keyword, id, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), mosGivenFlagId<Model>(givenIndex), 0, 0, ""},

// A level's model rows, each real written by ROW (MOS_MODEL_ROW, or
// MOS_CHARGE_MODEL_ROW in a charge-model variant's table); its aliases follow.
#define MOS_MODEL_TABLE_ROWS(LEVEL, Model, flag, ROW)                                                              \
  LEVEL##_MODEL_REALS_A(ROW, Model, flag) MOS_TYPE_ROW(Model, "nmos", kMosModelNmos, flag##nmos)                   \
      LEVEL##_MODEL_REALS_B(ROW, Model, flag) MOS_TYPE_ROW(Model, "pmos", kMosModelPmos, flag##pmos)               \
          LEVEL##_MODEL_REALS_C(ROW, Model, flag)

// The flags of a row in the charge-model variant's table: "nocap" there
// switches the intrinsic charges off and so leaves the operating point alone,
// while "meyer_smooth", which it does not read, counts as one that may move
// it.
constexpr int mosChargeModelFlags(std::string_view keyword, int flags) {
  if (keyword == "nocap")
    return flags | 0x80000;
  if (keyword == "meyer_smooth")
    return flags & ~0x80000;
  return flags;
}

// The given flags of the model fields the defaults fill.
struct MosDefaultedModelFields {
  int nmos, pmos, lmod, wmod, pbsw;
};
#define MOS_DEFAULTED_MODEL_FIELDS(flag) {flag##nmos, flag##pmos, flag##lmod, flag##wmod, flag##pbsw}

// The type flags off, the default length and width from the options, and the
// sidewall potential from the bottom one, where not given.
template <class Model>
void mosApplyModelDefaults(Circuit* circuit, DEVmodel* m, const MosDefaultedModelFields& given) {
  devif_DefaultModelFields(circuit, m);
  Model& model = *reinterpret_cast<Model*>(m);
  if (!model.given[given.nmos])
    model.nmos = 0;
  if (!model.given[given.pmos])
    model.pmos = 0;
  const OptionBlock& options = *circuit->optionBlock;
  if (!model.given[given.lmod])
    model.lmod = options.defl;
  if (!model.given[given.wmod])
    model.wmod = options.defw;
  if (!model.given[given.pbsw])
    model.pbsw = model.pb;
}
