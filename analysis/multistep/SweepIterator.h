// The points of one analysis job: the iterator base that every multi-step
// sweep derives from, held through reference-counted handles.
#pragma once

#include <cstdint>

#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"
#include "platform/results/DivisionData.h"

class Circuit;
class JOB;
class RunContext;

// How the values of a sweep follow each other.
enum SweepKind : std::int32_t {
  SweepKindNone = 0,
  SweepKindLinear = 1,
  SweepKindDecade = 2,
  SweepKindOctave = 3,
  SweepKindList = 4,
};

// The kind of run a sweep job describes.
enum SweepType : std::int32_t {
  SweepTypeParam = 0,
  SweepTypeDevice = 1,
  SweepTypeModel = 2,
  SweepTypeTemp = 3,
  SweepTypeFreq = 4,
  SweepTypeMonteCarlo = 5,
  SweepTypeSensitivity = 6,
  SweepTypeWorstCase = 7,
  SweepTypeRepeat = 8,
  SweepTypeSnapshot = 9,
  SweepTypeScript = 10,
  SweepTypeOptimiser = 11,
  SweepTypeNone = 12,
};

// The extension of the "msw" files that statistical runs write.
inline constexpr const char* kAnalysisDataExtension = "qzmsw";

class SweepIterator {
public:
  SweepIterator() = default;
  virtual ~SweepIterator() = default;
  SweepIterator(const SweepIterator&) = delete;
  SweepIterator& operator=(const SweepIterator&) = delete;

  // Puts the current value into the circuit.
  virtual void apply(Circuit* circuit, RunContext* context) = 0;
  // The end of a statistical job: `groupDataFile` is the data file of the
  // job's result group, `analysisDataFile` the "_p" file beside it; the
  // index file and the user's "outfile" are given only to the process that
  // does the run's end work, and are empty otherwise.
  virtual void processAnalysisData(Circuit*, RunContext*, const YString& /*groupDataFile*/,
                                   const YString& /*analysisDataFile*/, const YString& /*indexFile*/,
                                   const YString& /*userOutFile*/) {}
  virtual int getPointCount() { return pointCount; }
  virtual int countPoints() { return 0; }
  // Moves to the next point; with `noApply` (or without a run context) the
  // circuit is left alone.
  virtual void advance(Circuit* circuit, RunContext* context, bool noApply);
  virtual bool isAtStartPoint() { return index == startIndex; }
  virtual bool isFinished() { return index >= pointCount; }
  virtual bool isLastPoint() { return pointCount == index + 1; }
  virtual bool isOptimiser() { return false; }
  virtual int getIndex() { return index; }
  virtual YString getInFile() { return YString(); }
  virtual int getRunKind() { return 1; }
  virtual YString describeStep(Circuit* circuit, RunContext* context, int digits) = 0;
  virtual YString getTypeName() = 0;
  virtual DivisionData getDivisionData(Circuit* circuit, RunContext* context) = 0;
  // Whether advance computes the next value.
  virtual bool stepsValue(int pointCount) = 0;
  virtual void updateTarget(Circuit*) {}
  virtual double getDisplayValue(Circuit*) { return getValue(); }
  virtual double getValue() { return value; }
  // The distance from the current point to its neighbour.
  virtual double getStepSize();
  virtual bool isMonteCarlo() { return false; }
  virtual bool isSensitivity() { return false; }
  virtual bool isWorstCase() { return false; }
  // The merit function whose worst case a worst-case run seeks; empty for
  // any other run.
  virtual YString meritName() { return YString(); }
  virtual bool isSnapshot() { return false; }
  virtual bool isMultiStep() { return true; }
  virtual void prepare(Circuit*, RunContext*, JOB*) {}
  // Only the statistical runs (Monte Carlo, sensitivity, worst case) keep an
  // analysis-data file: when the job has a data file, its iterator is handed
  // the names of the files to write (processAnalysisData).
  virtual void writeAnalysisDataFile(Circuit* circuit, RunContext* context);
  // The "_p" file beside a data file, as a full path: "out.raw" gives
  // "<folder>/out_p.qzmsw".
  static YString analysisDataFileName(const YString& dataFile);
  // Whether this process does the run's end work: the run is not divided
  // among processes, or this is the process of option "mpCoreNum" 0.
  bool doesEndWork(Circuit* circuit) const;

  // Back to the first point of this run's share, with the values of the
  // end of set-up, and applied.
  void restart(Circuit* circuit, RunContext* context);
  // Ends the sweep after the current point.
  void truncate() { pointCount = index; }

  YString sensitivityId;
  YString outFile; // the job's "outfile" as a full path in forward-slash form
  YString targetName;
  std::int32_t status = 0; // creation status: 0 or the job's failure code
  std::int32_t sweepType = SweepTypeNone;
  std::int32_t sweepKind = SweepKindNone;
  std::int32_t physType = 0; // of the swept quantity, for the division labels
  double value = 0.0;
  double increment = 0.0;
  double factor = 2.0;
  double savedIncrement = 0.0;
  double savedFactor = 2.0;
  double savedValue = 0.0;
  std::int32_t pointCount = 1;
  std::int32_t index = 0;
  std::int32_t startIndex = 0;
  std::int32_t coreCount = 0;
  std::int32_t savedPointCount = 1;
  YVector<double> listValues;
  bool altersBias = true;
  bool writeDcop = false;
  bool singleStep = false;
  bool logMonteCarlo = true;
};

// The one point of a job without a sweep.
class NoSweepSweepIterator : public SweepIterator {
public:
  void apply(Circuit*, RunContext*) override {}
  int countPoints() override { return 1; }
  int getRunKind() override { return 0; }
  YString describeStep(Circuit*, RunContext*, int) override { return YString(); }
  YString getTypeName() override { return YString(); }
  DivisionData getDivisionData(Circuit*, RunContext*) override { return DivisionData(); }
  bool stepsValue(int) override { return false; }
  double getStepSize() override { return 0.0; }
  bool isMultiStep() override { return false; }
};
