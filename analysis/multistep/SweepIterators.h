// The iterators made from a swept job: a circuit parameter, a device's value,
// a model parameter, the temperature and the frequency; repeated runs, runs
// after a script and runs from stored snapshots; with the set-up of their
// points from the job's stepping rule.
#pragma once

#include "analysis/multistep/SweepIterator.h"
#include "kernel/device/ParamDispatch.h"

#include <cstdint>
#include <vector>

class SWEEPan;
struct DEVinstance;
struct DEVmodel;

// The stepping rule and run share of a job, from which an iterator sets up its points.
struct SweepStepping {
  explicit SweepStepping(const SWEEPan& job);

  std::int32_t sweepKind;
  double start;
  double stop;
  double step;
  std::int32_t pointsPerInterval;
  YVector<double> listValues;
  std::int32_t runNumCores;
  std::int32_t runCoreId;
  std::int32_t runStart;
  std::int32_t runCount;
};

// What the sweeps share: construction from the job and the set-up of the points.
class ValueSweepIterator : public SweepIterator {
public:
  explicit ValueSweepIterator(const SWEEPan& job);

  // Sets up the points from the rule; false (the message reported) when the
  // stepping values are unusable.
  bool initialise(Circuit* circuit, RunContext* context, const SweepStepping& rule);

  int countPoints() override { return 0; }
  bool stepsValue(int) override { return true; }
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  DivisionData getDivisionData(Circuit*, RunContext*) override {
    return DivisionData(divisionName(), getValue(), physType, YString());
  }

protected:
  virtual YString divisionName() = 0;
};

class ParamSweepIterator : public ValueSweepIterator {
public:
  ParamSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "parameter sweep"; }

protected:
  YString divisionName() override { return targetName; }
};

class DeviceSweepIterator : public ValueSweepIterator {
public:
  DeviceSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "device sweep"; }
  void updateTarget(Circuit* circuit) override;

  YString deviceName;
  DEVinstance* instance = nullptr;
  int valueId = -1; // the identifier of the device's "value" parameter
  InstanceParamTarget target{nullptr, -1, -1}; // that parameter, once the sweep can set it

protected:
  YString divisionName() override { return deviceName; }
};

// Every model of the name (or every variant of a model family) takes the
// point's value for the parameter through a generated circuit parameter.
class ModelSweepIterator : public ValueSweepIterator {
public:
  ModelSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "model parameter sweep"; }
  void updateTarget(Circuit* circuit) override;

  YString modelName;
  YString paramName;
  DEVmodel* model = nullptr; // the first swept model

protected:
  YString divisionName() override { return modelName; }

private:
  // 0 with the swept models and the parameter's identifier, else the lookup's code.
  int findModels(Circuit* circuit, std::vector<DEVmodel*>* models, int* id);
};

// The analysis run again the job's "repeat" number of times; the value is
// the run's number, counted from 1.
class RepeatSweepIterator : public ValueSweepIterator {
public:
  RepeatSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, int iterationCount);
  void apply(Circuit*, RunContext*) override {}
  int countPoints() override { return iterationCount_; }
  bool stepsValue(int) override { return false; }
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "repeat"; }
  double getValue() override { return index + 1; }
  double getStepSize() override { return 0.0; }

protected:
  YString divisionName() override { return "Run"; }

private:
  int iterationCount_;
};

// The analysis run after the job's script, "scriptcount" times; the value is
// the run's number, counted from 1.
class ScriptSweepIterator : public RepeatSweepIterator {
public:
  ScriptSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "script"; }

  YString scriptText;
};

// The stored snapshots in turn; the value is the snapshot's index, the
// division and the step are named by its time.
class SnapshotSweepIterator : public ValueSweepIterator {
public:
  SnapshotSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit*, RunContext*) override {}
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "snapshot"; }
  DivisionData getDivisionData(Circuit* circuit, RunContext* context) override {
    return DivisionData(divisionName(), snapshotTime(circuit, context), physType, YString());
  }
  double getStepSize() override { return 0.0; }
  bool isSnapshot() override { return true; }

protected:
  YString divisionName() override { return "Snapshot"; }

private:
  // The time of the current snapshot; its index when there is no such snapshot.
  double snapshotTime(Circuit* circuit, RunContext* context);
};

class TempSweepIterator : public ValueSweepIterator {
public:
  TempSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "temperature sweep"; }

protected:
  YString divisionName() override { return "Temp"; }
};

class FreqSweepIterator : public ValueSweepIterator {
public:
  FreqSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "frequency sweep"; }
  // Without a stepping rule: the one point at the job's own frequency.
  int countPoints() override { return 1; }

protected:
  YString divisionName() override { return "Frequency"; }
};
