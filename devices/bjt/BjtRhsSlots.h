// The bipolar transistor's right-hand-side slots: the rows of each branch
// and their grouping by node, made when the instance is bound and again when
// the iteration or the matrix dump changes what a load adds.
#pragma once

#include <cstdint>

#include "kernel/OptionBlock.h"
#include "devices/bjt/Bjt.h"

// Whether anything reads the ground row of the right-hand side before the
// solve clears it: only the text dump of the matrix and its vectors does.
inline bool bjtGroundRowRead(const OptionBlock& options) {
  return options.writeMatrixFile && *options.writeMatrixFile;
}

// What a grouping was made for; never 0, the value of an ungrouped record.
inline std::uint8_t bjtRhsGroupingKey(bool incremental, bool groundRead) {
  return static_cast<std::uint8_t>(1 | incremental << 1 | groundRead << 2);
}

// Groups by row the slots the model's loads may form under the iteration;
// the slots on the ground row only when it is read.
void bjtGroupRhsSlots(BJT1_instance& q, const BJT1_model& model, bool incremental, bool groundRead);
