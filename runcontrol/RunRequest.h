// What one "Run" command asks for: the netlist and its companion files, the
// option and analysis texts to add, where the results go and how the run
// behaves. The command fills it; a simulation keeps a copy for its run.
#pragma once

#include <vector>

#include "platform/support/YString.h"

// A switch handed on to runs that the command starts elsewhere.
struct RunSwitchRecord {
  YString name; // with its slash, such as "/options"
  YString value;
  int hasValue = 0;
};

struct RunRequest {
  YString dataFile;
  YString listFile; // empty: no list file
  YString outputDir;
  YString sourceName;
  YString groupProperties;
  bool noData = false;
  bool showProgress = false;
  bool local = false;
  bool noStart = false;
  bool steppedGroup = false;
  bool pauseAtGiven = false;
  bool debug = false;
  bool check = false;
  bool pass1 = false;
  bool sweepGiven = false;
  bool console = false;
  double pauseAt = 0.0;
  int shareCount = 1;
  int shareIndex = 0;
  YString netlistPath;
  YString optionsLine;
  YString optforceLine;
  YString analysisSpec;
  YString groupName;     // the group the results are appended to; empty for a new one
  YString divisionLabel;
  std::vector<RunSwitchRecord> forwardedSwitches;
  std::vector<YString> extraLines;
};
