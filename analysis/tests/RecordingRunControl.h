// Run-control services for the engine tests: a status object that records
// what it is told, a recording of the written points, a scriptable stop poll.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/AnalysisValue.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "kernel/device/IFparamValue.h"

namespace engine_test {

class RecordingStatus : public SimulatorStatusInterface {
public:
  void setDcopMode(const char* mode) override { modes.push_back(mode); }
  void setDcopValue(double value) override { values.push_back(value); }
  void setStep(const char* text) override { steps.push_back(text); }
  void setGroupLabelKind(bool stepTitle) override { stepTitles += stepTitle; }

  std::vector<std::string> modes;
  std::vector<double> values;
  std::vector<std::string> steps;
  int stepTitles = 0;
};

// A written point: its x value and its record.
struct WrittenPoint {
  double x;
  std::vector<double> values;
  std::vector<std::complex<double>> complexValues;
  bool last = false;     // the analysis's final point
  bool nonPrint = false; // off the print-step grid
  double analysisValue = 0.0; // what devices were told of the independent variable
};

// Installs itself as run control for its lifetime. Groups are "opened" on
// a run descriptor that is the object itself.
class RecordingRunControl {
public:
  RecordingRunControl() : registration_(&table_) { current() = this; }
  ~RecordingRunControl() { current() = nullptr; }
  RecordingRunControl(const RecordingRunControl&) = delete;
  RecordingRunControl& operator=(const RecordingRunControl&) = delete;

  RunDesc* runDesc() { return reinterpret_cast<RunDesc*>(this); }

  RecordingStatus status;
  std::vector<WrittenPoint> points;
  std::vector<std::string> groups; // analysis names of the opened groups
  std::vector<std::vector<std::string>> signalNames; // the output names of each opened group
  std::vector<std::string> dcOpGroupNames; // the operating-point group named by each opened group
  std::vector<std::string> independentNames;
  int divisions = 0; // added to open groups
  int endedGroups = 0;
  std::vector<int> stopAnswers; // answered by the next polls, then 0
  int polls = 0;
  bool throwBufferException = false;

private:
  static RecordingRunControl*& current() {
    static RecordingRunControl* instance = nullptr;
    return instance;
  }
  static SimulatorStatusInterface* statusOf(Simulation*) { return &current()->status; }
  static int stop(RunDesc*, Simulation*, int, double) {
    RecordingRunControl& self = *current();
    ++self.polls;
    if (self.stopAnswers.empty())
      return 0;
    const int answer = self.stopAnswers.front();
    self.stopAnswers.erase(self.stopAnswers.begin());
    return answer;
  }
  static int begin(AnalysisOutput* output, Simulation*, RunDesc*) {
    RecordingRunControl& self = *current();
    self.groups.push_back(output->analysisName.c_str());
    std::vector<std::string> names;
    for (const SigInfo& signal : output->signals)
      names.push_back(signal.name.c_str());
    self.signalNames.push_back(names);
    self.dcOpGroupNames.push_back(output->dcOpGroupName.c_str());
    self.independentNames.push_back(output->independentName.c_str());
    output->runDesc = self.runDesc();
    output->groupName = "group" + std::to_string(self.groups.size());
    return 0;
  }
  static int write(Circuit* circuit, RunDesc*, double x, const IFparamValue* record, bool last, bool nonPrint) {
    RecordingRunControl& self = *current();
    if (self.throwBufferException)
      throw SimDataBufferException("no buffer");
    WrittenPoint point{x, {}, {}, last, nonPrint, devif_GetAnalysisValue(circuit)};
    if (const RefArray<double>* values = record->realVectorOrNull())
      point.values.assign(values->data(), values->data() + values->size());
    else if (record->getKind() == IF_VALUE_COMPLEXVEC)
      point.complexValues.assign(record->complexValues().data(),
                                 record->complexValues().data() + record->complexValues().size());
    self.points.push_back(point);
    return 0;
  }
  static void addDivision(Circuit*, RunDesc*, const DivisionData*) { ++current()->divisions; }
  static int end(RunDesc*, Simulation*, RunContext*) {
    ++current()->endedGroups;
    return 0;
  }

  RunControlServices table_{statusOf, stop,    begin,   write,   addDivision, end,    nullptr,
                            nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr};
  RunControlServicesRegistration registration_;
};

} // namespace engine_test
