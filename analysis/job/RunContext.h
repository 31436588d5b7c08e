// The context of one analysis pass that run control hands to the job driver
// and the analyses: the list file, the request's flags and names, and the
// result-group names that the analyses hand back.
#pragma once

#include <cstdio>

#include <vector>

#include "analysis/job/RunDataProcess.h"
#include "platform/support/YHashTable.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

class OptimiserSpec;
class Circuit;
class MessageHandler;

// An analysis label with its result-group name and DC operating-point group name.
struct StringTriple {
  YString name;
  YString first;
  YString second;
};

class RunContext {
public:
  RunContext() = default;
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // The result-group name handed back by the operating point and the DC sweep.
  YString& groupName() { return groupName_; }
  void setGroupName(const YString& name) { groupName_ = name; }
  // Records a label's group names, replacing an entry whose label differs
  // only in case.
  void setAnalysisGroups(const YString& label, const YString& group, const YString& dcOpGroup);
  const StringTriple* analysisGroups(const YString& label) const { return analysisGroups_.find(label); }

  // End-of-run processors: the most recently added is called first.
  void addRunDataProcess(YRef<RunDataProcessAbstract> process);
  int runDataProcessCount() const { return static_cast<int>(processes_.size()); }
  // Commands that the run executes after an analysis that succeeded.
  void addFollowUpCommand(const YString& command) { followUpCommands_.push_back(command); }
  // Calls every processor once with the analysis's data files and lets them
  // go; false when one of them failed the run.
  bool runPostProcesses(Circuit* circuit, const std::vector<YString>& dataFiles, MessageHandler& handler);
  // The follow-up commands, which the list then no longer holds.
  std::vector<YString> takeFollowUpCommands();

  std::FILE* listFile = nullptr; // owned; closed with the context
  YString listFilePath;
  bool local = false;   // results go to the result library of this process
  bool noStart = false; // jobs are prepared but no analysis runs
  YString netlistName;
  YString outputDir;
  YString sourceName; // also the name of the link that evaluates expressions over results
  // The deck's optimiser specification, shared with it; empty in an empty context.
  YRef<OptimiserSpec> optimiserSpec;

private:
  YString groupName_;
  YHashTable<YString, StringTriple> analysisGroups_{37};
  std::vector<YRef<RunDataProcessAbstract>> processes_; // the head is the last element
  std::vector<YString> followUpCommands_;
};
