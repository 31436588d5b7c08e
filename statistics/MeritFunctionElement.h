// The "meritfunction" element of an "msw" file: a merit function's name and
// expression with its value at each case.
#pragma once

#include "statistics/MeritFunction.h"

class YDomElement;

// Appends the merit function's element under `parent`, one "sensval" child a
// result; `merit.results` must not be null.
void appendMeritFunctionElement(YDomElement& parent, const MeritFunctionDef& merit);
