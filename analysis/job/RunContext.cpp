// The run context's list file and its table of analysis groups.
#include "analysis/job/RunContext.h"

RunContext::~RunContext() {
  if (listFile)
    std::fclose(listFile);
}

void RunContext::setAnalysisGroups(const YString& label, const YString& group, const YString& dcOpGroup) {
  analysisGroups_.remove(label);
  analysisGroups_.add(label, StringTriple{label, group, dcOpGroup});
}
