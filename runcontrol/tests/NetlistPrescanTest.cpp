// The pre-scan of analysis and options lines: the settings each analysis line
// gives, which record a line fills, the options lines' changed options, and
// the readers of the transient's snapshots and of the x range of a job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamValue.h"
#include "runcontrol/JobParams.h"
#include "runcontrol/NetlistPrescan.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "reader/analysis/AnalysisLines.h"
#include "reader/circ/CircuitDescription.h"

namespace {

// Hands analysis and options lines to the pre-scan in two ways. scan sends a list of lines through
// prescanNetlist and returns the filled settings: a main record, a second record for another line
// of the same analysis, and the options. enter turns one line into a circuit with its jobs, for
// the tests that call a single reader or setter. Those calls work on the circuit inside the
// description, so the description must stay alive as long as the circuit or a job of it is used.
class Prescan : public RunFixture {
protected:
  ChooseSettings scan(const std::vector<PrescanLine> &lines) {
    ChooseSettings settings;
    prescanNetlist(settings, lines);
    return settings;
  }
  // A circuit description holding the jobs of one analysis line.
  std::unique_ptr<CircuitDescription> enter(const char *line) {
    auto circ = std::make_unique<CircuitDescription>(
        YString(), CKTprocessDeviceDatabase(), 10, false);
    // EXPECT and not ASSERT: googletest's fatal assertions return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(enterAnalysisLines({YString(line)}, *circ, nullptr)) << line;
    return circ;
  }
};

TEST_F(Prescan, DefaultsOfAnEmptyRecord) {
  const AnalysisSettings a;
  // The rows hold references into a, so a has to outlive the table.
  const struct {
    const char *name;
    const SweepSettings &sweep;
    int mode, kind;
    double frequency;
    bool mcLog;
  } sweeps[] = {
      {"tranSweep", a.tranSweep, 6, 2, 0, true},
      {"acSteps", a.acSteps, 6, 2, 0, true},
      {"acSweep", a.acSweep, 5, 0, 0, false},
      {"dcSweep", a.dcSweep, 1, 2, 0, false},
      {"noiseSweep", a.noiseSweep, 5, 0, 1000, false},
      {"tfSweep", a.tfSweep, 5, 0, 0, false},
  };
  for (const auto &s : sweeps) {
    EXPECT_EQ(s.sweep.mode, s.mode) << s.name;
    EXPECT_EQ(s.sweep.kind, s.kind) << s.name;
    EXPECT_EQ(s.sweep.frequency, s.frequency) << s.name;
    EXPECT_EQ(s.sweep.mcLog, s.mcLog) << s.name;
    EXPECT_EQ(s.sweep.start, 1000.0) << s.name;
    // Other tests lean on this default: a stop of 2000 there means that no line has filled the
    // record.
    EXPECT_EQ(s.sweep.stop, 2000.0) << s.name;
    EXPECT_EQ(s.sweep.steps, 10.0) << s.name;
    EXPECT_EQ(s.sweep.stepSize, 1.0) << s.name;
    EXPECT_EQ(s.sweep.numCores, 1) << s.name;
    EXPECT_EQ(s.sweep.span, 1.0) << s.name;
  }
  EXPECT_EQ(a.tstop, 0.0);
  EXPECT_EQ(a.snapMode, 0);
  for (int kind = 0; kind < SettingsKindCount; ++kind)
    EXPECT_FALSE(a.present[kind] || a.enabled[kind] || a.stepsPresent[kind] ||
                 a.stepsEnabled[kind]);
}

TEST_F(Prescan, NoLinesGiveTheOptionDefaultsOnly) {
  // An empty scan still reads the option values, but the options list stays empty because it names
  // changed options.
  const ChooseSettings cs = scan({});
  EXPECT_DOUBLE_EQ(cs.relTol, 1e-3);
  EXPECT_DOUBLE_EQ(cs.absTol, 1e-12);
  EXPECT_DOUBLE_EQ(cs.vnTol, 1e-6);
  EXPECT_DOUBLE_EQ(cs.temp, 27.0);
  EXPECT_EQ(cs.hdlTimeResolution, "1fs");
  EXPECT_EQ(cs.hdlIniFile, "%SHAREPATH%/VerilogHDL.ini");
  EXPECT_TRUE(cs.options.empty());
  for (int kind = 0; kind < SettingsKindCount; ++kind)
    EXPECT_FALSE(cs.settings.present[kind] || cs.otherSettings.present[kind]);
}

TEST_F(Prescan, AnalysisLinesFillTheirFields) {
  using Check = std::function<void(const AnalysisSettings &)>;
  // Each check looks at the fields its own line sets; the flags common to the cases are tested in
  // the loop below. The .op row has an empty check because only those flags are tested for it.
  const struct {
    const char *line;
    int kind;
    Check check;
  } cases[] = {
      {".tran 1n 1u", SettingsTran,
       [](const AnalysisSettings &a) {
         EXPECT_DOUBLE_EQ(a.tstep, 1e-9);
         EXPECT_DOUBLE_EQ(a.tstop, 1e-6);
         EXPECT_EQ(a.tstart, 0.0);
         EXPECT_FALSE(a.uic);
         // An empty record has mode 6 here, so 0 proves that the scan has written the field.
         EXPECT_EQ(a.tranSweep.mode, 0) << "no snapshots";
       }},
      {".tran 1n 1u 100n 5n uic", SettingsTran,
       [](const AnalysisSettings &a) {
         EXPECT_DOUBLE_EQ(a.tstart, 1e-7);
         EXPECT_DOUBLE_EQ(a.tmax, 5e-9);
         EXPECT_TRUE(a.uic);
       }},
      {".ac dec 10 1 1meg", SettingsAc,
       [](const AnalysisSettings &a) {
         EXPECT_EQ(a.acSweep.mode, 5);
         // The kind follows the keyword: 0 for dec, 1 for oct, 2 for lin.
         EXPECT_EQ(a.acSweep.kind, 0);
         EXPECT_EQ(a.acSweep.steps, 10.0);
         EXPECT_DOUBLE_EQ(a.acSweep.start, 1.0);
         EXPECT_DOUBLE_EQ(a.acSweep.stop, 1e6);
       }},
      {".ac oct 5 1k 8k", SettingsAc,
       [](const AnalysisSettings &a) {
         EXPECT_EQ(a.acSweep.kind, 1);
         EXPECT_EQ(a.acSweep.steps, 5.0);
         EXPECT_DOUBLE_EQ(a.acSweep.stop, 8e3);
       }},
      {".ac lin 101 0 100", SettingsAc,
       [](const AnalysisSettings &a) {
         EXPECT_EQ(a.acSweep.kind, 2);
         EXPECT_EQ(a.acSweep.steps, 101.0);
       }},
      {".dc V1 0 5 0.5", SettingsDc,
       [](const AnalysisSettings &a) {
         EXPECT_EQ(a.dcSweep.mode, 1);
         EXPECT_EQ(a.dcSweep.device, "V1");
         EXPECT_EQ(a.dcSweep.param, "");
         EXPECT_EQ(a.dcSweep.kind, 2);
         EXPECT_DOUBLE_EQ(a.dcSweep.stop, 5.0);
         // Both ends count: (5 - 0) / 0.5 + 1 = 11 points.
         EXPECT_EQ(a.dcSweep.steps, 11.0) << "0 to 5 by 0.5";
       }},
      {".noise V(out) Vin dec 10 1 1meg", SettingsNoise,
       [](const AnalysisSettings &a) {
         EXPECT_EQ(a.noiseOutput, "out");
         EXPECT_EQ(a.noiseReference, "") << "ground is no reference";
         EXPECT_EQ(a.noiseSource, "Vin");
         EXPECT_EQ(a.noiseSweep.kind, 0);
         EXPECT_DOUBLE_EQ(a.noiseSweep.stop, 1e6);
       }},
      {".noise V(out,ref) Vin dec 10 1 1meg", SettingsNoise,
       [](const AnalysisSettings &a) { EXPECT_EQ(a.noiseReference, "ref"); }},
      {".tf V(out) Vin", SettingsTf,
       [](const AnalysisSettings &a) {
         EXPECT_FALSE(a.tfCurrentOutput);
         EXPECT_EQ(a.tfOutput, "out");
         EXPECT_EQ(a.tfReference, "");
         EXPECT_EQ(a.tfSource, "Vin");
       }},
      {".tf I(Vout) Vin", SettingsTf,
       [](const AnalysisSettings &a) {
         EXPECT_TRUE(a.tfCurrentOutput);
         EXPECT_EQ(a.tfOutput, "Vout");
       }},
      {".op", SettingsOp, [](const AnalysisSettings &) {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const ChooseSettings cs = scan({{YString(c.line), true, false}});
    EXPECT_TRUE(cs.settings.present[c.kind]);
    EXPECT_TRUE(cs.settings.enabled[c.kind]);
    EXPECT_FALSE(cs.settings.stepsPresent[c.kind]);
    EXPECT_FALSE(cs.otherSettings.present[c.kind]);
    c.check(cs.settings);
  }
}

TEST_F(Prescan, SweepOnTheLineFillsTheStepsRecord) {
  // The third field of the line switches its steps off. The steps record is filled all the same,
  // and stepsEnabled shows the difference.
  const ChooseSettings cs =
      scan({{YString(".tran 1n 1u SWEEP temp lin 11 0 100"), true, true}});
  const SweepSettings &steps = cs.settings.tranSteps;
  EXPECT_TRUE(cs.settings.stepsPresent[SettingsTran]);
  EXPECT_FALSE(cs.settings.stepsEnabled[SettingsTran])
      << "the item's steps are disabled";
  EXPECT_EQ(steps.mode, 4);
  EXPECT_EQ(steps.kind, 2);
  EXPECT_DOUBLE_EQ(steps.start, 0.0);
  EXPECT_DOUBLE_EQ(steps.stop, 100.0);
  EXPECT_EQ(steps.steps, 11.0);
  // A monte sweep has no start or stop on its line: its count of 25 goes to steps, with mode 6 in
  // place of the 4 that temp gives.
  const ChooseSettings monte =
      scan({{YString(".ac dec 10 1 1k SWEEP monte 25"), true, false}});
  EXPECT_TRUE(monte.settings.stepsEnabled[SettingsAc]);
  EXPECT_EQ(monte.settings.acSteps.mode, 6);
  EXPECT_EQ(monte.settings.acSteps.kind, 2);
  EXPECT_EQ(monte.settings.acSteps.steps, 25.0);
  EXPECT_TRUE(monte.settings.acSteps.mcLog);
  SweepSettings none;
  // Without a SWEEP the reader answers 5. The temporary description lives until the end of the
  // full expression, long enough for the call.
  EXPECT_EQ(readMultiStep(none, enter(".ac dec 10 1 1k")->circuit()), 5);
}

TEST_F(Prescan, WhichRecordALineFills) {
  // The stop frequency marks the line: 1k, 2k, 3k and 4k show up as 1e3 to 4e3 in whichever record
  // took it.
  const PrescanLine first{YString(".ac dec 10 1 1k"), true, false};
  const PrescanLine second{YString(".ac dec 10 1 2k"), true, false};
  const PrescanLine third{YString(".ac dec 10 1 3k"), true, false};
  const PrescanLine disabled{YString(".ac dec 10 1 4k"), false, false};
  // The main record takes the first line and the second record the next, unless an enabled line
  // finds a disabled one in the main record: it then replaces it. With disabled and then first,
  // the main stop goes from 4000 to 1000 and the second stays at 2000. A disabled line does not
  // claim the second record once the main one is enabled.
  const struct {
    const char *name;
    std::vector<PrescanLine> lines;
    double stop, otherStop; // 2000 is the untouched default
    bool enabled, otherPresent;
  } cases[] = {
      {"two enabled lines fill both; a third is dropped",
       {first, second, third},
       1e3,
       2e3,
       true,
       true},
      {"an enabled line overwrites a disabled one",
       {disabled, first},
       1e3,
       2000,
       true,
       false},
      {"a disabled line after an enabled one is dropped",
       {first, disabled},
       1e3,
       2000,
       true,
       false},
      {"two disabled lines", {disabled, disabled}, 4e3, 4e3, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ChooseSettings cs = scan(c.lines);
    EXPECT_DOUBLE_EQ(cs.settings.acSweep.stop, c.stop);
    EXPECT_EQ(cs.settings.enabled[SettingsAc], c.enabled);
    EXPECT_DOUBLE_EQ(cs.otherSettings.acSweep.stop, c.otherStop);
    EXPECT_EQ(cs.otherSettings.present[SettingsAc], c.otherPresent);
  }
  const ChooseSettings alone = scan({disabled});
  EXPECT_TRUE(alone.settings.present[SettingsAc]);
  EXPECT_FALSE(alone.settings.enabled[SettingsAc]);
}

TEST_F(Prescan, LinesOfNoAnalysisChangeNothing) {
  // Neither a device line nor .pz has a record here, so both pass without touching the settings or
  // the options.
  const ChooseSettings cs = scan({{YString("R1 a b 1k"), true, false},
                                  {YString(".pz v(1)"), true, false}});
  for (int kind = 0; kind < SettingsKindCount; ++kind)
    EXPECT_FALSE(cs.settings.present[kind]) << kind;
  EXPECT_TRUE(cs.options.empty());
}

TEST_F(Prescan, OptionsLinesListTheChangedOptions) {
  const ChooseSettings cs =
      scan({{YString(".OPTIONS reltol=1e-4 itl1=200"), true, false},
            {YString(".tran 1n 1u"), true, false},
            {YString(".opt nowarnings method=gear"), true, false}});
  EXPECT_TRUE(cs.settings.present[SettingsTran]);
  std::vector<std::string> items;
  for (const OptionData &o : cs.options) {
    std::string value =
        o.type == OptionData::Real      ? std::to_string(o.value.real)
        : o.type == OptionData::Integer ? std::to_string(o.value.integer)
        : o.type == OptionData::Flag    ? std::to_string(o.value.flag)
                                        : o.text.str();
    items.push_back(o.name.str() + "=" + value + ":" + std::to_string(o.type));
  }
  std::sort(items.begin(), items.end());
  // std::to_string prints a real with six decimals, so 1e-4 reads 0.000100. The number after the
  // colon is the type: 0 real, 1 integer, 2 flag, 3 for the text of method. A flag given without a
  // value counts as 1.
  EXPECT_EQ(items,
            (std::vector<std::string>{"itl1=200:1", "method=gear:3",
                                      "nowarnings=1:2", "reltol=0.000100:0"}));
}

TEST_F(Prescan, OptionsImpliedByCompatibilityModesAreListedWhenGiven) {
  // Set to its default value, an option is listed only when a compatibility
  // mode implies it.
  char line[80];
  // Seventeen significant digits bring a double back exactly, so the line gives icRes the very
  // default it had. reltol is also given its default, 1e-3, but no mode implies it and it must not
  // be listed: hence one item.
  std::snprintf(line, sizeof line, ".options icres=%.17g reltol=1e-3",
                scan({}).icRes);
  const ChooseSettings cs = scan({{YString(line), true, false}});
  ASSERT_EQ(cs.options.size(), 1u);
  EXPECT_EQ(cs.options[0].name, "icRes");
  EXPECT_DOUBLE_EQ(cs.options[0].value.real, scan({}).icRes);
}

TEST_F(Prescan, UnknownOptionNamesGiveEmptyItems) {
  ChooseSettings cs;
  auto circ = enter(".op");
  YList<YString> names;
  names.add(YString("noSuchOption"));
  names.add(YString("reltol"));
  // Called directly, the reader makes an item for a name asked for, changed or not: reltol comes
  // back at its default 1e-3. An unknown name keeps its place as an empty item of type Other, so
  // items and names stay in step.
  readOptions(cs, circ->circuit(), names);
  ASSERT_EQ(cs.options.size(), 2u);
  EXPECT_EQ(cs.options[0].name, "");
  EXPECT_EQ(cs.options[0].type, OptionData::Other);
  EXPECT_EQ(cs.options[1].type, OptionData::Real);
  EXPECT_DOUBLE_EQ(cs.options[1].value.real, 1e-3);
}

TEST_F(Prescan, TransientSnapshotTimes) {
  // Snapshot times are kept in float range: 1e39 and -1e40 exceed it and are clamped to plus and
  // minus FLT_MAX, about 3.4e38, and 2e-3 is rounded to the nearest float. snapstep stores no
  // list, its three values being start, stop and step.
  const struct {
    const char *parameter;
    std::vector<double> values;
    int result, mode, kind;
    std::vector<double> stored;
  } cases[] = {
      {"snapshot",
       {1e39, 2e-3, -1e40},
       0,
       7,
       4,
       {FLT_MAX, double(float(2e-3)), -FLT_MAX}},
      {"snapstep", {1e-4, 1e-3, 2e-4}, 0, 7, 3, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.parameter);
    auto circ = enter(".tran 1n 1u");
    JOB *job = nullptr;
    ASSERT_EQ(CKTfindJob(circ->circuit(), &job, DescriptorTran), 0);
    RefArray<double> vector(c.values.size());
    for (std::size_t k = 0; k < c.values.size(); ++k)
      vector.data()[k] = c.values[k];
    IFparamValue value;
    value.setRealVector(vector);
    ASSERT_TRUE(setJobParamByName(job, c.parameter, value));
    IFparamValue mode;
    mode.setString("savestate");
    ASSERT_TRUE(setJobParamByName(job, "snapmode", mode));
    AnalysisSettings a;
    EXPECT_EQ(readTranSettings(a, circ->circuit()), c.result);
    EXPECT_EQ(a.tranSweep.mode, c.mode);
    EXPECT_EQ(a.tranSweep.kind, c.kind);
    EXPECT_EQ(a.snapMode, 1);
    EXPECT_EQ(std::vector<double>(a.tranSweep.values.begin(),
                                  a.tranSweep.values.end()),
              c.stored);
    if (c.kind == 3) {
      EXPECT_DOUBLE_EQ(a.tranSweep.start, 1e-4);
      EXPECT_DOUBLE_EQ(a.tranSweep.stop, 1e-3);
      EXPECT_DOUBLE_EQ(a.tranSweep.stepSize, 2e-4);
    }
  }
}

TEST_F(Prescan, AnalysisRangeAndScale) {
  // For .tran the range starts at the third number, the 100n start time, not at 0. .op has no
  // range and gives 0 to 0 without an error.
  const struct {
    const char *line;
    double start, stop;
    bool log;
  } cases[] = {
      {".ac oct 5 1k 8k", 1e3, 8e3, true},
      {".ac dec 10 1 1meg", 1, 1e6, true},
      {".ac lin 11 0 100", 0, 100, false},
      {".dc V1 -1 5 0.5", -1, 5, false},
      {".tran 1n 1u 100n", 1e-7, 1e-6, false},
      {".op", 0, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    auto circ = enter(c.line);
    // Start, stop and log begin with values that are wrong for each case, so a reader that leaves
    // one unset fails the test.
    double start = -7, stop = -7;
    bool log = !c.log;
    EXPECT_EQ(readAnalysisRange(start, stop, log, circ->circuit()), 0);
    EXPECT_DOUBLE_EQ(start, c.start);
    EXPECT_DOUBLE_EQ(stop, c.stop);
    EXPECT_EQ(log, c.log);
  }
  // Built without enter because it must hold no job at all; the reader then answers 5 and not 0.
  CircuitDescription empty(YString(), CKTprocessDeviceDatabase(), 10, false);
  double start = 0, stop = 0;
  bool log = false;
  EXPECT_EQ(readAnalysisRange(start, stop, log, empty.circuit()), 5);
}

TEST_F(Prescan, TransientParametersAreSetByName) {
  auto circ = enter(".tran 1n 1u");
  EXPECT_EQ(setTransientParam(circ->circuit(), "tstop", 2e-6), 0);
  // An unknown name gives 6, while a circuit with no transient job gives 5, as the .ac circuit
  // below shows.
  EXPECT_EQ(setTransientParam(circ->circuit(), "nosuch", 1.0), 6);
  TranRange range;
  ASSERT_EQ(readTranRange(range, circ->circuit()), 0);
  EXPECT_DOUBLE_EQ(range.tstop, 2e-6);
  auto ac = enter(".ac dec 10 1 1k");
  EXPECT_EQ(setTransientParam(ac->circuit(), "tstop", 1.0), 5);
}

} // namespace
