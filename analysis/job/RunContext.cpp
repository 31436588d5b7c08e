// The run context's list file, its table of analysis groups, and the
// end-of-run processors and follow-up commands that statistical jobs leave.
#include "analysis/job/RunContext.h"

RunContext::~RunContext() {
  if (listFile)
    std::fclose(listFile);
}

void RunContext::setAnalysisGroups(const YString& label, const YString& group, const YString& dcOpGroup) {
  analysisGroups_.remove(label);
  analysisGroups_.add(label, StringTriple{label, group, dcOpGroup});
}

void RunContext::addRunDataProcess(YRef<RunDataProcessAbstract> process) { processes_.push_back(std::move(process)); }

bool RunContext::runPostProcesses(Circuit* circuit, const std::vector<YString>& dataFiles, MessageHandler& handler) {
  // Taken first, so that a processor adding another does not disturb the walk.
  std::vector<YRef<RunDataProcessAbstract>> processes;
  processes.swap(processes_);
  bool ok = true;
  for (auto at = processes.rbegin(); at != processes.rend(); ++at)
    ok = (*at)->process(*this, dataFiles, circuit, handler) && ok;
  return ok;
}

std::vector<YString> RunContext::takeFollowUpCommands() {
  std::vector<YString> commands;
  commands.swap(followUpCommands_);
  return commands;
}
