// Analysis names and the plot names of data files, both ways.
#include "platform/results/PlotNames.h"

namespace {

// One table serves both directions: an analysis name is matched in any letter case, a plot name
// only exactly, and in each direction the first entry that matches wins.
struct PlotName {
  const char* analysis;
  const char* plot;
};

constexpr PlotName kPlotNames[] = {{"op", "Operating Point"},
                                   {"tran", "Transient Analysis"},
                                   {"ac", "AC Analysis"},
                                   {"dc", "DC transfer characteristic"},
                                   {"noise", "Noise Spectral Density Curves"},
                                   {"tf", "Transfer Function"},
                                   {"sens", "Sensitivity Analysis"}};

} // namespace

const char* vec_PlotNameOf(const YString& analysis) {
  for (const PlotName& entry : kPlotNames)
    if (analysis.equalsNoCase(entry.analysis))
      return entry.plot;
  // This fallback has no entry in the table, so vec_AnalysisOfPlotName turns "Analysis" into an
  // empty name, not back into the analysis it came from.
  return "Analysis";
}

YString vec_AnalysisOfPlotName(std::string_view plotName) {
  for (const PlotName& entry : kPlotNames)
    if (plotName == entry.plot)
      return YString(entry.analysis);
  return YString();
}
