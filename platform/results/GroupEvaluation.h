// An expression over the vectors of one stored result group, as the values
// a caller reads back: over the whole group or its final division only.
#pragma once

#include <vector>

#include "platform/support/YString.h"

// Evaluates in `group`, or the current group when it is empty, over the
// group's final division when `mode` is not 0 (a reduction then gives the
// final step's value alone); the current group stays as it was. Complex results give real and imaginary parts in turn. False, with
// the message (the cause where the evaluation knows it), when the group or
// the expression cannot be evaluated.
bool vec_EvaluateInGroup(const YString& expression, const YString& group, int mode, std::vector<double>& values,
                         YString& message);
