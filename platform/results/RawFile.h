// Data files of result groups in the SPICE raw format (binary): a text header
// naming the variables, then every point's values as doubles, the reference
// vector first. Alias vectors are written evaluated, as variables of their
// own; the steps of a multi-step group follow one another in one plot marked
// "stepped".
#pragma once

#include "platform/support/YString.h"

struct ResultGroup;

// False when the file cannot be written to the end; the file at the path is
// then left as it was.
bool vec_WriteRawFile(const ResultGroup& group, const YString& path);
