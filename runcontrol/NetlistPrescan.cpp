// The pre-scan of a netlist's analysis and options lines.
#include "runcontrol/NetlistPrescan.h"

#include <cstring>
#include <list>
#include <memory>
#include <string_view>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitOptions.h"
#include "kernel/CompatOptionNames.h"
#include "kernel/OptionRegistry.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamValue.h"
#include "reader/analysis/AnalysisLines.h"
#include "reader/circ/CircuitDescription.h"

namespace {

// Turns a netlist's analysis and options lines into the records of a ChooseSettings.
// prescanNetlist first stores registry defaults, then passes each line that is not an options line
// to scanAnalysisLine, and keeps the options lines for one scanOptionsLines call at the end. Each
// analysis line gets a circuit of its own, whose current job is read into the record targetOf
// picks. That choice rests on the present and enabled flags set by earlier lines, so the order of
// the lines matters. The options lines share one circuit, and readOptions lists the values found
// there.
constexpr int kSizeHint = 100;

std::unique_ptr<CircuitDescription> newDescription() {
  return std::make_unique<CircuitDescription>(
      YString(), CKTprocessDeviceDatabase(), kSizeHint, false);
}

// The default of an option definition; false for an unknown name.
bool findDefinition(const char *name, OptionDefinition &definition) {
  // Cleared first, so a definition reused by the caller carries nothing over from an earlier
  // lookup.
  definition = OptionDefinition{};
  return OptionRegistry::instance().find(YString(name), definition);
}

// An unknown name gives 0.0, which the caller cannot tell from a real default of zero.
double defaultNumber(const char *name) {
  OptionDefinition definition;
  return findDefinition(name, definition) ? definition.getDefaultNumber() : 0.0;
}

std::string_view firstToken(const YString &text) {
  const std::string_view line(text.c_str());
  constexpr const char *kDelimiters = " \n(),=";
  const std::size_t begin = line.find_first_not_of(kDelimiters);
  if (begin == std::string_view::npos)
    return {};
  // Without a closing delimiter find_first_of gives npos, and the huge count makes substr run to
  // the end of the line. ".options(reltol=1)" gives ".options".
  return line.substr(begin, line.find_first_of(kDelimiters, begin) - begin);
}

bool isOptionsLine(const YString &text) {
  const std::string_view token = firstToken(text);
  for (const char *keyword : {".opt", ".option", ".options"})
    if (sp_EqualNoCase(token, keyword))
      return true;
  return false;
}

// The flag index of a job's descriptor kind; -1 for kinds without one.
int settingsKindOf(int descriptorKind) {
  switch (descriptorKind) {
  case DescriptorTran:
    return SettingsTran;
  case DescriptorDC:
    return SettingsDc;
  case DescriptorDCOP:
    return SettingsOp;
  case DescriptorAC:
    return SettingsAc;
  case DescriptorNoise:
    return SettingsNoise;
  case DescriptorTF:
    return SettingsTf;
  default:
    return -1;
  }
}

// Reads the job of that kind; the reader's result and the steps record of the
// kind.
int readJob(int kind, AnalysisSettings &target, Circuit *circuit,
            SweepSettings *&steps) {
  switch (kind) {
  case SettingsTran:
    steps = &target.tranSteps;
    return readTranSettings(target, circuit);
  case SettingsDc:
    steps = &target.dcSteps;
    return readDcSettings(target, circuit);
  case SettingsAc:
    steps = &target.acSteps;
    return readAcSettings(target, circuit);
  case SettingsNoise:
    steps = &target.noiseSteps;
    return readNoiseSettings(target, circuit);
  case SettingsTf:
    steps = &target.tfSteps;
    return readTfSettings(target, circuit);
  // SettingsOp ends here: no reader is run, and the 0 lets the caller set the flags, while the
  // null `steps` keeps it from storing a sweep.
  default:
    steps = nullptr;
    return 0;
  }
}

// Where a line of that kind goes: the first record while neither is enabled
// (an enabled line overwrites a disabled one), the second for a further
// enabled line or the first disabled one after a line in the first, else
// nowhere (null).
AnalysisSettings *targetOf(ChooseSettings &cs, int kind, bool enabled) {
  const bool e = cs.settings.enabled[kind], p = cs.settings.present[kind];
  const bool e2 = cs.otherSettings.enabled[kind],
             p2 = cs.otherSettings.present[kind];
  // Three enabled lines of one kind go to `settings`, `otherSettings` and nowhere. After two
  // disabled lines, an enabled one replaces the first, and a further enabled one the second.
  if (!e && !e2 && (enabled || !p))
    return &cs.settings;
  if (e && !e2 && enabled)
    return &cs.otherSettings;
  if (p && !e && !p2 && !enabled)
    return &cs.otherSettings;
  return nullptr;
}

void scanAnalysisLine(ChooseSettings &cs, const PrescanLine &line) {
  const auto circ = newDescription();
  Circuit *circuit = circ->circuit();
  enterAnalysisLines({line.text}, *circ, nullptr);
  const JOB *job = circuit->currentJob;
  const AnalysisDescriptor *descriptor =
      job ? analysisDescriptor(job->analysisIndex) : nullptr;
  // A line that yields no job, no descriptor or a kind without settings ends up as -1 and is
  // dropped.
  const int kind = descriptor ? settingsKindOf(descriptor->kind) : -1;
  if (kind < 0)
    return;
  SweepSettings steps;
  const bool haveSteps = readMultiStep(steps, circuit) == 0;
  AnalysisSettings scratch;
  AnalysisSettings *target = targetOf(cs, kind, line.enabled);
  // A line without a place is read into a local record, so the steps below stay the same and `cs`
  // is untouched.
  if (!target)
    target = &scratch;
  SweepSettings *stepsRecord = nullptr;
  // The flags are set only after the reader returned 0; otherwise a line that failed would claim
  // the record and push later lines elsewhere.
  if (readJob(kind, *target, circuit, stepsRecord) != 0)
    return;
  target->present[kind] = true;
  target->enabled[kind] = line.enabled;
  if (stepsRecord && haveSteps) {
    *stepsRecord = steps;
    target->stepsPresent[kind] = true;
    target->stepsEnabled[kind] = !line.stepsDisabled;
  }
}

void scanOptionsLines(ChooseSettings &cs, const std::vector<YString> &texts) {
  const auto circ = newDescription();
  Circuit *circuit = circ->circuit();
  std::list<YString> entered;
  enterAnalysisLines(texts, *circ, &entered);
  YList<YString> changed;
  CKTgetChangedOptions(circuit, changed);
  OptionNameSet implied(101);
  addCompatibilityImpliedOptions(implied);
  // An entered option that the circuit does not report as changed is still listed if it is among
  // the compatibility-implied names.
  for (const YString &name : entered) {
    if (!implied.contains(name))
      continue;
    // The search covers names this loop has added, ignoring case, so an option entered twice is
    // added once.
    bool listed = false;
    for (const YString &item : changed)
      listed = listed || item.equalsNoCase(name.c_str());
    if (!listed)
      changed.add(name);
  }
  readOptions(cs, circuit, changed);
}

} // namespace

void readOptions(ChooseSettings &cs, Circuit *circuit,
                 const YList<YString> &names) {
  cs.options.clear();
  for (const YString &name : names) {
    // The item is appended before the lookup, so an unknown name still takes its place, with an
    // empty name and type Other, and items match `names` by position.
    OptionData &item = cs.options.emplace_back();
    OptionDefinition definition;
    if (!findDefinition(name.c_str(), definition))
      continue;
    IFparamValue value;
    CKTgetOptionValue(circuit, definition, value);
    item.name = YString(definition.keyword);
    if (definition.isReal()) {
      item.value.real = value.payload.real;
      item.type = OptionData::Real;
    } else if (definition.isFlag()) {
      item.value.flag = value.payload.integer != 0;
      item.type = OptionData::Flag;
    } else if (definition.isInteger()) {
      item.value.integer = value.payload.integer;
      item.type = OptionData::Integer;
    } else if (definition.isString()) {
      item.text = YString(value.payload.text ? value.payload.text : "");
      item.type = OptionData::Text;
    }
  }
}

// The settings records are not reset here: flags left from an earlier scan would steer targetOf,
// so pass a fresh ChooseSettings.
void prescanNetlist(ChooseSettings &cs, const std::vector<PrescanLine> &lines) {
  cs.relTol = defaultNumber("RELTOL");
  cs.absTol = defaultNumber("ABSTOL");
  cs.vnTol = defaultNumber("VNTOL");
  cs.temp = defaultNumber("TEMP");
  cs.icRes = defaultNumber("ICRES");
  OptionDefinition paramLog;
  if (findDefinition("ParamLog", paramLog) && paramLog.getDefaultString())
    cs.paramLog = YString(paramLog.getDefaultString());
  cs.hdlTimeResolution = YString("1fs");
  cs.hdlIniFile = YString("%SHAREPATH%/VerilogHDL.ini");
  std::vector<YString> optionsLines;
  for (const PrescanLine &line : lines) {
    if (isOptionsLine(line.text))
      optionsLines.push_back(line.text);
    else
      scanAnalysisLine(cs, line);
  }
  // Without options lines readOptions is not reached, and cs.options keeps what it held.
  if (!optionsLines.empty())
    scanOptionsLines(cs, optionsLines);
}
