// What a netlist's analysis and ".options" lines say, read without running
// anything: each analysis line is entered into a throw-away circuit and its
// jobs are read into settings records; the options the lines change are listed.
#pragma once

#include <vector>

#include "runcontrol/AnalysisSettings.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class Circuit;

// One option changed by the options lines.
struct OptionData {
  enum Type : int { Real = 0, Integer = 1, Flag = 2, Text = 3, Other = 4 };
  union {
    double real;
    int integer;
    bool flag;
  } value{};
  int type = Other;
  YString
      name; // as the option's definition spells it; empty for an unknown name
  YString text; // the value of a text option
};

// The settings of a netlist's analysis and options lines.
struct ChooseSettings {
  // Defaults of the options "RELTOL", "ABSTOL", "VNTOL", "TEMP" and "ICRES".
  double relTol = 0.0;
  double absTol = 0.0;
  double vnTol = 0.0;
  double temp = 0.0;
  double icRes = 0.0;
  AnalysisSettings settings;
  AnalysisSettings otherSettings;
  YVector<OptionData> options;
  YString paramLog; // default text of the option "ParamLog"
  YString hdlTimeResolution;
  YString hdlIniFile;
};

// One netlist line of the pre-scan.
struct PrescanLine {
  YString text;
  bool enabled = false;
  bool stepsDisabled = false;
};

// Fills the record from the lines: option defaults first, then every analysis
// line, then the options lines together.
void prescanNetlist(ChooseSettings &settings,
                    const std::vector<PrescanLine> &lines);
// One item of `options` per name, with the option's value in the circuit.
void readOptions(ChooseSettings &settings, Circuit *circuit,
                 const YList<YString> &names);
