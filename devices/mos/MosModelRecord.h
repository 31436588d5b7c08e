// The model record every MOSFET level shares in form: its given flags and its
// fields up to them, made from the level's lists of reals.
#pragma once

#include <cstdint>

#include "kernel/device/DEVmodel.h"

// A level's model parameters come as three runs of reals,
// LEVEL_MODEL_REALS_A/B/C(X, Model, flag), each row
// X(Model, flag, keyword, field, default, flags, lower limit, upper limit);
// "nmos" follows the first run and "pmos" the second. `flag` is the prefix of
// the level's given-flag names.
#define MOS_MODEL_GIVEN_FLAG(Model, flag, keyword, field, value, flags, lower, upper) flag##field,
#define MOS_MODEL_FIELD(Model, flag, keyword, field, value, flags, lower, upper) double field;

// The given flags of a level's model table, in table order.
#define MOS_MODEL_GIVEN_FLAGS(LEVEL, flag)                                                                         \
  LEVEL##_MODEL_REALS_A(MOS_MODEL_GIVEN_FLAG, , flag) flag##nmos,                                                 \
      LEVEL##_MODEL_REALS_B(MOS_MODEL_GIVEN_FLAG, , flag) flag##pmos,                                             \
      LEVEL##_MODEL_REALS_C(MOS_MODEL_GIVEN_FLAG, , flag)
// The model record's fields up to its given flags: the header, the reals and
// the type flags.
#define MOS_MODEL_TABLE_FIELDS(LEVEL)                                                                              \
  DEVmodel gen;                                                                                                    \
  LEVEL##_MODEL_REALS_A(MOS_MODEL_FIELD, , )                                                                       \
  std::uint8_t nmos;                                                                                               \
  LEVEL##_MODEL_REALS_B(MOS_MODEL_FIELD, , )                                                                       \
  std::uint8_t pmos;                                                                                               \
  LEVEL##_MODEL_REALS_C(MOS_MODEL_FIELD, , )
