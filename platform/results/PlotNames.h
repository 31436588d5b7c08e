// The plot names that data files give the analyses of their groups.
#pragma once

#include <string_view>

#include "platform/support/YString.h"

// The plot name of a group of the analysis ("tran": "Transient Analysis");
// "Analysis" for one without a name of its own.
const char* vec_PlotNameOf(const YString& analysis);
// The analysis whose groups have the plot name; empty when none has.
YString vec_AnalysisOfPlotName(std::string_view plotName);
