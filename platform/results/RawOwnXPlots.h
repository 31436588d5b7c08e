// The plots that follow a data file's main plot: one for each vector with x
// values of its own (a digital node, a device's vector), holding its x
// values and its values. Shared by the writer of the whole file and the
// writer that completes a file whose rows were sent as the run went on.
#pragma once

#include "platform/results/RawHeader.h"

struct ResultGroup;

// Hands out the plots of the group's vectors with x values of their own,
// dated `date`; false when their values cannot be read.
bool rawOwnXPlots(const ResultGroup& group, const char* date, const RawTextSink& out);
