// Reading analysis and multi-step jobs into settings records.
#include "runcontrol/AnalysisSettings.h"

#include <algorithm>
#include <cfloat>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "runcontrol/JobParams.h"

namespace {

// The result of the readers when the circuit has no job of the kind asked for.
constexpr int kNoJob = 5;
// The transient's result for a "snapstep" of one or two values.
constexpr int kShortSnapStep = 2;

// Turns a failed lookup into null, which the readers below report as kNoJob.
JOB *findJob(Circuit *circuit, int kind) {
  JOB *job = nullptr;
  return CKTfindJob(circuit, &job, kind) == OK ? job : nullptr;
}

// Leaves `out` untouched when the parameter cannot be asked, so the callers' defaults survive; the
// other ask helpers keep the same rule.
bool askReal(JOB *job, const char *name, double &out) {
  IFparamValue value;
  if (askJobParamByName(job, name, &value) != OK)
    return false;
  out = value.real();
  return true;
}

bool askInteger(JOB *job, const char *name, int &out) {
  IFparamValue value;
  if (askJobParamByName(job, name, &value) != OK)
    return false;
  out = value.integer();
  return true;
}

bool askFlag(JOB *job, const char *name, bool &out) {
  int value = 0;
  if (!askInteger(job, name, value))
    return false;
  // Flags travel as integers, and any nonzero value counts as true.
  out = value != 0;
  return true;
}

bool askText(JOB *job, const char *name, YString &out) {
  IFparamValue value;
  if (askJobParamByName(job, name, &value) != OK)
    return false;
  // A null string becomes an empty text here, since the parameter itself was answered.
  out = YString(value.string() ? value.string() : "");
  return true;
}

// A vector parameter; false when it cannot be asked or is no real vector.
bool askVector(JOB *job, const char *name, YVector<double> &out) {
  IFparamValue value;
  if (askJobParamByName(job, name, &value) != OK || !value.realVectorOrNull())
    return false;
  const RefArray<double> &vector = *value.realVectorOrNull();
  // Cleared only once the new vector is known to exist, so a failed ask keeps the old elements.
  out.clear();
  for (std::size_t k = 0; k < vector.size(); ++k)
    out.push_back(vector.data()[k]);
  return true;
}

// A reference node: empty for ground.
bool askReference(JOB *job, YString &out) {
  if (!askText(job, "VN", out))
    return false;
  // Only the exact text "0" is taken as ground; any other node name is kept as written.
  if (out == "0")
    out = YString();
  return true;
}

// The sweep mode of a mode text, with the texts that mode takes.
void readSweepMode(SweepSettings &sweep, JOB *job, const YString &mode) {
  if (mode.equalsNoCase("Device")) {
    sweep.mode = 1;
    // A device sweep has no parameter, so a text left in the record by an earlier read is dropped;
    // the parameter branch does the same with the device.
    sweep.param = YString();
    askText(job, "device", sweep.device);
  } else if (mode.equalsNoCase("Param")) {
    sweep.mode = 2;
    sweep.device = YString();
    askText(job, "param", sweep.param);
  } else if (mode.equalsNoCase("Model")) {
    sweep.mode = 3;
    askText(job, "param", sweep.param);
    // A model sweep needs two texts, and the model's name goes into `device`, the field that
    // otherwise holds a device name.
    askText(job, "model", sweep.device);
  } else if (mode.equalsNoCase("Temp")) {
    sweep.mode = 4;
  } else if (mode.equalsNoCase("Freq")) {
    sweep.mode = 5;
  } else if (mode.equalsNoCase("Monte")) {
    sweep.mode = 6;
    askText(job, "outfile", sweep.outFile);
  } else if (mode.equalsNoCase("Sensitivity") ||
             mode.equalsNoCase("WorstCase")) {
    sweep.mode = mode.equalsNoCase("Sensitivity") ? 8 : 9;
    askText(job, "sensid", sweep.sensId);
    askText(job, "outfile", sweep.outFile);
  } else if (mode.equalsNoCase("Snapshot")) {
    sweep.mode = 7;
  } else {
    // An unknown or missing mode text ends here, so the mode is always overwritten, even where the
    // AnalysisSettings constructor had set 5 or 1.
    sweep.mode = 0;
  }
}

// The range and grading of a sweep that has one.
void readSweepRange(SweepSettings &sweep, JOB *job) {
  YString grad;
  askText(job, "grad", grad);
  // The limits are read whatever the grading is, even when the grading text is unknown.
  askReal(job, "start", sweep.start);
  askReal(job, "stop", sweep.stop);
  const struct {
    const char *name;
    int kind;
  } grades[] = {{"lin", 2}, {"dec", 0}, {"oct", 1}};
  // A grading text outside this table leaves both `kind` and `steps` as they were. With "dec" and
  // a "numsteps" of 20, `kind` becomes 0 and `steps` 20.
  for (const auto &grade : grades)
    if (grad.equalsNoCase(grade.name)) {
      sweep.kind = grade.kind;
      int steps = 0;
      if (askInteger(job, "numsteps", steps))
        sweep.steps = steps;
    }
  if (grad.equalsNoCase("list")) {
    // The kind changes to a list even when the job gives no real vector; `values` then keeps its
    // earlier content.
    sweep.kind = 4;
    askVector(job, "list", sweep.values);
  }
  askFlag(job, "single", sweep.single);
}

} // namespace

AnalysisSettings::AnalysisSettings() {
  // Frequency sweeps by decade replace the Monte Carlo mode and linear kind that a plain
  // SweepSettings starts with. The transient sweep and the multi-step records keep those plain
  // defaults.
  for (SweepSettings *sweep : {&acSweep, &noiseSweep, &tfSweep}) {
    sweep->mode = 5;
    sweep->kind = 0;
  }
  dcSweep.mode = 1;
  dcSweep.kind = 2;
  // Stands until readNoiseSettings gets an "F" from the job.
  noiseSweep.frequency = 1000.0;
  for (SweepSettings *sweep : {&acSweep, &dcSweep, &noiseSweep, &tfSweep})
    sweep->mcLog = false;
}

// Reads the parameters common to all modes first, then lets the mode text decide which others are
// asked. Serves both the analysis sweeps and the multi-step job.
void readSweepSettings(SweepSettings &sweep, JOB *job) {
  YString mode;
  askText(job, "mode", mode);
  int number = 0;
  // Zero and negative counts become 1, so the record holds at least one core after a successful
  // ask.
  if (askInteger(job, "numcores", number))
    sweep.numCores = number < 2 ? 1 : number;
  if (askInteger(job, "runcount", number))
    sweep.runCount = static_cast<std::uint32_t>(number);
  if (askInteger(job, "runstart", number))
    sweep.runStart = static_cast<std::uint32_t>(number);
  readSweepMode(sweep, job, mode);
  if (mode.equalsNoCase("Monte")) {
    sweep.kind = 2;
    // For Monte Carlo, `steps` carries the number of runs, and start and stop are not read.
    if (askInteger(job, "monte", number))
      sweep.steps = number;
    askFlag(job, "single", sweep.single);
    bool noLog = false;
    // The job's flag has the opposite sense: a "nomclog" of 1 sets `mcLog` to false.
    if (askFlag(job, "nomclog", noLog))
      sweep.mcLog = !noLog;
  } else if (mode.equalsNoCase("Sensitivity")) {
    sweep.kind = 2;
    askReal(job, "span", sweep.span);
    askFlag(job, "single", sweep.single);
  } else if (mode.equalsNoCase("WorstCase")) {
    sweep.kind = 2;
  } else {
    readSweepRange(sweep, job);
  }
  // Must follow the range reading, because it replaces the kind chosen by the grading. As `steps`
  // defaults to 10, a fresh record gets here only when the job answers a "numsteps" of 0 with a
  // lin, dec or oct grading.
  if (sweep.mode == 7 && sweep.steps == 0)
    sweep.kind = 5;
}

// Without a multi-step job the record is left untouched.
int readMultiStep(SweepSettings &sweep, Circuit *circuit) {
  JOB *job = findJob(circuit, DescriptorSweep);
  if (!job)
    return kNoJob;
  readSweepSettings(sweep, job);
  return OK;
}

// Fills the times first, then the rtn group, and last the snapshot times in `tranSweep`, whose
// mode ends as 7 with snapshots and 0 without.
int readTranSettings(AnalysisSettings &settings, Circuit *circuit) {
  JOB *job = findJob(circuit, DescriptorTran);
  if (!job)
    return kNoJob;
  askReal(job, "tstart", settings.tstart);
  askReal(job, "tstop", settings.tstop);
  askReal(job, "tstep", settings.tstep);
  askReal(job, "tmax", settings.tmax);
  askReal(job, "fast", settings.fast);
  askFlag(job, "uic", settings.uic);
  // The rtn times and mode are asked only when the flag is answered and set; otherwise they and
  // `rtnPresent` keep their values.
  if (askFlag(job, "rtnEnabled", settings.rtnEnabled) && settings.rtnEnabled) {
    settings.rtnPresent = true;
    askReal(job, "rtnstep", settings.rtnStep);
    askReal(job, "rtnstart", settings.rtnStart);
    askReal(job, "rtnstop", settings.rtnStop);
    int mode = 0;
    if (askInteger(job, "rtnMode", mode))
      settings.rtnMode = static_cast<std::uint32_t>(mode);
  }
  int result = OK;
  SweepSettings &snapshots = settings.tranSweep;
  YVector<double> values;
  // "snapstep" wins over "snapshot": the list of times is consulted only when the step vector is
  // absent or empty.
  if (!askVector(job, "snapstep", values) || values.empty()) {
    // Snapshot times are kept at single precision, beyond its range at its
    // limit.
    if (askVector(job, "snapshot", values) && !values.empty()) {
      snapshots.mode = 7;
      snapshots.kind = 4;
      snapshots.values.clear();
      // The clamp comes before the cast because converting a double beyond the float range is
      // undefined. A time of 1e39 becomes about 3.4e38, and 0.1 is stored as about 0.1000000015.
      for (double time : values)
        snapshots.values.push_back(static_cast<float>(
            std::clamp(time, -double(FLT_MAX), double(FLT_MAX))));
    } else {
      snapshots.mode = 0;
    }
  } else if (values.size() < 3) {
    // The short vector does not stop the reading: the caller gets 2 together with a filled record
    // whose snapshots are off.
    result = kShortSnapStep;
    snapshots.mode = 0;
  } else {
    // The order is start, stop, step: {0, 5, 1} gives snapshots from 0 to 5 in steps of 1.
    // Elements after the third are ignored.
    snapshots.start = values[0];
    snapshots.stop = values[1];
    snapshots.stepSize = values[2];
    snapshots.kind = 3;
    snapshots.mode = 7;
  }
  YString snapMode;
  // Asked only when snapshots are on. A text that matches none of the three turns them off again,
  // while an unanswered parameter leaves `snapMode` as it was.
  if (snapshots.mode != 0 && askText(job, "snapmode", snapMode)) {
    if (snapMode.equalsNoCase("dcop"))
      settings.snapMode = 0;
    else if (snapMode.equalsNoCase("savestate"))
      settings.snapMode = 1;
    else if (snapMode.equalsNoCase("all"))
      settings.snapMode = 2;
    else
      snapshots.mode = 0;
  }
  return result;
}

int readDcSettings(AnalysisSettings &settings, Circuit *circuit) {
  JOB *job = findJob(circuit, DescriptorDC);
  if (!job)
    return kNoJob;
  readSweepSettings(settings.dcSweep, job);
  return OK;
}

int readAcSettings(AnalysisSettings &settings, Circuit *circuit) {
  JOB *job = findJob(circuit, DescriptorAC);
  if (!job)
    return kNoJob;
  readSweepSettings(settings.acSweep, job);
  // The frequency shares the record with the sweep, for analyses whose sweep runs over something
  // else.
  askReal(job, "F", settings.acSweep.frequency);
  return OK;
}

int readNoiseSettings(AnalysisSettings &settings, Circuit *circuit) {
  JOB *job = findJob(circuit, DescriptorNoise);
  if (!job)
    return kNoJob;
  readSweepSettings(settings.noiseSweep, job);
  askReal(job, "F", settings.noiseSweep.frequency);
  askText(job, "V", settings.noiseOutput);
  // Ground arrives as an empty reference, the same as the record's default.
  askReference(job, settings.noiseReference);
  askText(job, "INSRC", settings.noiseSource);
  return OK;
}

int readTfSettings(AnalysisSettings &settings, Circuit *circuit) {
  JOB *job = findJob(circuit, DescriptorTF);
  if (!job)
    return kNoJob;
  readSweepSettings(settings.tfSweep, job);
  askReal(job, "F", settings.tfSweep.frequency);
  // Has to be read before the output, since it selects whether the name is taken from "I" or from
  // "V".
  askFlag(job, "IMODE", settings.tfCurrentOutput);
  askText(job, settings.tfCurrentOutput ? "I" : "V", settings.tfOutput);
  askReference(job, settings.tfReference);
  askText(job, "INSRC", settings.tfSource);
  return OK;
}

// Finds the current job's kind first, then reuses the reader for that kind on a scratch record and
// copies out only the range.
int readAnalysisRange(double &start, double &stop, bool &logScale,
                      Circuit *circuit) {
  // Set before any return, so the caller gets defined values even with result 5.
  start = stop = 0.0;
  logScale = false;
  JOB *job = findJob(circuit, DescriptorAny);
  const AnalysisDescriptor *descriptor =
      job ? analysisDescriptor(job->analysisIndex) : nullptr;
  if (!descriptor)
    return kNoJob;
  if (descriptor->kind == DescriptorTran) {
    TranRange range;
    // A failed range read still returns OK, with the range left at 0 and 0.
    if (readTranRange(range, circuit) == OK) {
      start = range.tstart;
      stop = range.tstop;
    }
    return OK;
  }
  // A fresh record supplies the defaults, so a sweep job that does not answer "start" and "stop"
  // yields 1000 and 2000.
  AnalysisSettings settings;
  const SweepSettings *sweep = nullptr;
  // Guards the copy below and is not returned: a kind without a branch here leaves `sweep` null
  // and gives OK with zeros.
  int result = kNoJob;
  if (descriptor->kind == DescriptorDC) {
    result = readDcSettings(settings, circuit);
    sweep = &settings.dcSweep;
  } else if (descriptor->kind == DescriptorAC) {
    result = readAcSettings(settings, circuit);
    sweep = &settings.acSweep;
  } else if (descriptor->kind == DescriptorNoise) {
    result = readNoiseSettings(settings, circuit);
    sweep = &settings.noiseSweep;
  }
  if (sweep && result == OK) {
    start = sweep->start;
    stop = sweep->stop;
    // Decade and octave gradings mean a logarithmic axis: "dec" from 1 to 1e6 gives 1, 1e6 and
    // true, while "lin" gives false.
    logScale = sweep->kind == 0 || sweep->kind == 1;
  }
  return OK;
}
