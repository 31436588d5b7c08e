// The parameter log: the statistically varied parameters collected when a
// run begins, one XML "step" per step with Base64 values, and the text log
// with its boxed heading and one line per parameter and run.
#include "statistics/ParamLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <strings.h>

#include "analysis/job/RunContext.h"
#include "analysis/multistep/SweepIterator.h"
#include "analysis/reports/ParameterLog.h"
#include "analysis/swept/SweepJob.h"
#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"
#include "platform/support/Base64.h"
#include "platform/support/BoxedText.h"
#include "platform/support/EngFormat.h"
#include "statistics/XmlFailureCause.h"
#include "platform/support/OutputFile.h"

namespace {

// Expressions of this level depend on the distribution functions.
constexpr int kStatisticalLevel = 2;

YString formattedDate() {
  char text[64];
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // localtime_r fills the local struct, not a static buffer that other threads share.
  localtime_r(&now, &parts);
  std::strftime(text, sizeof text, "%d %b %Y %H:%M:%S", &parts);
  return YString(text);
}

// Empty when there is no current job or it has no analysis line; the callers write that as blank
// text.
YString analysisLineOf(Circuit* circuit) {
  const JOB* job = circuit->currentJob;
  return job && job->analysisLine ? YString(job->analysisLine) : YString();
}

YString titleOf(Circuit* circuit) { return circuit->title ? *circuit->title : YString(); }

// Adds the parameters whose expression depends on the distribution functions. The value computed
// here becomes the nominal one, and each entry carries its source, which every step asks for its
// current value.
void addExpressions(Circuit* circuit, const ExpressionParamList* list, std::vector<ParamLogEntry>& entries) {
  if (!list)
    return;
  for (const YRef<ParameterExpression>& expression : list->entries()) {
    // Evaluated first: that gives a tree no pass has evaluated yet (that of
    // a model copy, say) its variability class.
    const double nominal = expression->evaluate(circuit);
    std::vector<YString> messages;
    const INPparseTree* tree = expression->getTree(circuit, messages);
    if (tree && tree->level == kStatisticalLevel)
      entries.push_back(ParamLogEntry{expression->describe(circuit), nominal, expression.get()});
  }
}

// The division's value truncated toward zero.
std::int32_t caseOf(const DivisionData& division) {
  // 7.9 gives 7. NaN, infinities and magnitudes from 2147483647 up give 0, as converting them to
  // an integer would be undefined.
  const double v = std::trunc(division.value);
  return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<std::int32_t>(v) : 0;
}

// The HTML report and the result file of a Monte Carlo run are compiled
// from its XML log: a run that asks for either keeps that log beside the text.
bool reportNeedsXmlLog(Circuit* circuit, SweepIterator& iterator) {
  return iterator.isMonteCarlo() && (circuit->optionBlock->writeMcLogHtml != 0 || !iterator.outFile.isEmpty());
}

} // namespace

// The circuit may be going too: a log still open is closed unreported.
ParamLog::~ParamLog() {
  if (textFile_)
    std::fclose(textFile_);
}

// Rebuilds the list from scratch: the expressions of every model and its instances first, then the
// referenced variables. The nominal values are those in force at this call, so it must run before
// the first step varies them.
void ParamLog::collectParameters(Circuit* circuit) {
  entries_.clear();
  for (int type = 0; type < circuit->numDeviceTypes; ++type)
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next) {
      addExpressions(circuit, DEVmodelExpressions(model), entries_);
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        addExpressions(circuit, DEVinstanceExpressions(instance), entries_);
    }
  // Without a variable context the loop does not run, and variables that nothing refers to are
  // left out.
  VariableContext* variables = CKTgetVariableContext(circuit);
  for (std::int32_t i = 0; variables && i < variables->count(); ++i)
    if (ExpressionObject* parameter = variables->at(i); parameter && parameter->isReferenced())
      entries_.push_back(ParamLogEntry{parameter->describe(circuit), parameter->evaluate(circuit), parameter});
  // Sorted without regard to case. The sort is stable, so names that differ only in case keep the
  // order in which they were collected.
  std::stable_sort(entries_.begin(), entries_.end(), [](const ParamLogEntry& a, const ParamLogEntry& b) {
    return ::strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
}

// Must run before step(), which relies on the entries, the mode and the open logs set here. The
// parameters come first because openText() takes its column width from their names.
void ParamLog::begin(Circuit* circuit, RunContext* context, SweepIterator* iterator) {
  collectParameters(circuit);
  // Runs other than Monte Carlo log only to XML. For Monte Carlo the option decides, and a format
  // that is none of the three leaves the mode as it was.
  if (!iterator->isMonteCarlo())
    mode_ = ParamLogMode::Xml;
  else if (const YString format(circuit->optionBlock->mclogFormat); format.equalsNoCase("XML"))
    mode_ = ParamLogMode::Xml;
  else if (format.equalsNoCase("ASCII"))
    mode_ = ParamLogMode::Ascii;
  else if (format.equalsNoCase("BOTH"))
    mode_ = ParamLogMode::Both;
  // A log begun again replaces the one of an earlier job that never finished.
  document_ = YRef<YDomDocument>();
  // A null steps_ is what tells step() to write no XML, so it is cleared with the document.
  steps_ = YRef<YDomElement>();
  // Even in ASCII mode the document is built when a report or result file will be compiled from
  // it.
  if (mode_ != ParamLogMode::Ascii || reportNeedsXmlLog(circuit, *iterator)) {
    if ((document_ = sp_CreateXMLDocument())) {
      YRef<YDomElement> root = document_->createRoot("msw");
      sp_DecorateMswRoot(*root);
      steps_ = root->appendChild("steps");
    } else {
      // With no document the run still goes on: step() and finish() both skip the XML part.
      reportXmlFailureCause(circuit);
    }
  }
  if (mode_ != ParamLogMode::Xml)
    openText(circuit, context);
}

void ParamLog::openText(Circuit* circuit, RunContext* context) {
  // Closes a text log left open by an earlier job and reports its write errors before the name and
  // error fields are reused.
  end();
  // The name column is at least 8 wide and otherwise as wide as the longest parameter name.
  nameWidth_ = 8;
  for (const ParamLogEntry& entry : entries_)
    nameWidth_ = std::max(nameWidth_, static_cast<int>(entry.name.length()));
  // With numdgt at 6 this is 4: writeTextStep() then formats values with 5 digits and pads the
  // deviation to 10 characters.
  valueDigits_ = circuit->optionBlock->numdgt - 2;
  std::string path = circuit->optionBlock->mcLogFile ? circuit->optionBlock->mcLogFile : "";
  // A relative path is placed under the run's output directory if there is one; an absolute path
  // is used as given.
  if (std::filesystem::path(path).is_relative() && context && !context->outputDir.isEmpty())
    path = context->outputDir.str() + "/" + path;
  textName_ = YString(path);
  writeError_ = 0;
  YString failure;
  textFile_ = sp_OpenOutputStream(textName_, "w", "Monte Carlo log file", failure);
  if (!textFile_) {
    // The XML log and the results do not depend on it: the run goes on.
    CKTwriteWarning(circuit, "%s; the run goes on without the text log", failure);
    // The empty name keeps writeTextStep() from trying to open the file again at each step.
    textName_ = YString();
    return;
  }
  const std::string title = "Title: " + titleOf(circuit).str();
  const std::string date = "Date: " + formattedDate().str();
  const YString line = analysisLineOf(circuit);
  const std::string analysis = line.isEmpty() ? std::string() : "Analysis card: \"" + line.str() + "\"";
  // The box is as wide as the width option asks, or wider if the text needs it: a longest line of
  // 80 characters needs 87, so an option of 80 gives way to 87.
  const int width = std::max<int>(circuit->optionBlock->width,
                                  static_cast<int>(std::max({title.size(), date.size(), analysis.size()})) + 7);
  sp_PrintBoxEdge(textFile_, width);
  sp_PrintSides(textFile_, width);
  sp_PrintLineCentred(textFile_, "Quorvane parameter log file", width);
  sp_PrintSides(textFile_, width);
  for (const std::string* text : {&title, &date, &analysis})
    sp_PrintLineCentred(textFile_, text->c_str(), width);
  sp_PrintBoxEdge(textFile_, width);
  std::fputc('\n', textFile_);
  noteWriteError();
}

// Keeps only the first error, since later ones tend to follow from it. It reads errno, so it must
// be called right after the output it checks; a stream error that left errno at 0 is recorded as
// EIO.
void ParamLog::noteWriteError() {
  if (textFile_ && writeError_ == 0 && std::ferror(textFile_))
    writeError_ = errno != 0 ? errno : EIO;
}

// Writes one step to whichever logs are active. The parameter values are read during the call, so
// those of this step must already be in place.
void ParamLog::step(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed) {
  if (steps_) {
    YRef<YDomElement> step = steps_->appendChild("step");
    // The seed is recorded only for Monte Carlo, and the description only for worst case. Other
    // sweeps get a step with nothing but its parameters.
    if (iterator->isMonteCarlo()) {
      const DivisionData division = iterator->getDivisionData(circuit, context);
      step->setAttribute("seed", YString(std::to_string(seed)));
      step->setAttribute("case", caseOf(division));
    } else if (iterator->isWorstCase()) {
      const DivisionData division = iterator->getDivisionData(circuit, context);
      step->setAttribute("case", caseOf(division));
      step->setAttribute("description", division.label);
    }
    for (const ParamLogEntry& entry : entries_) {
      YRef<YDomElement> parameter = step->appendChild("parameter");
      // Base64 carries the exact bits of each double, so a reader gets back the same value without
      // decimal rounding.
      parameter->setAttribute("usedvalue", sp_EncodeBase64Double(entry.source->currentValue(circuit)));
      parameter->setAttribute("nom", sp_EncodeBase64Double(entry.nominal));
      parameter->setAttribute("name", entry.name);
    }
  }
  if (mode_ != ParamLogMode::Xml)
    writeTextStep(circuit, context, iterator, seed);
}

void ParamLog::writeTextStep(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed) {
  if (!iterator->isMonteCarlo())
    return;
  const DivisionData division = iterator->getDivisionData(circuit, context);
  // end() closes the file but keeps its name, so a step that comes after it reopens the log for
  // appending and the earlier runs are kept.
  if (!textFile_ && !textName_.isEmpty()) {
    YString failure;
    if (!(textFile_ = sp_OpenOutputStream(textName_, "a", "Monte Carlo log file", failure))) {
      CKTwriteWarning(circuit, "%s; the run goes on without the text log", failure);
      // After one failed reopening the name is dropped, so the warning is not repeated at each
      // step.
      textName_ = YString();
    }
  }
  if (!textFile_)
    return;
  std::fprintf(textFile_, "Run %d: Seed=%s\n", caseOf(division), std::to_string(seed).c_str());
  for (const ParamLogEntry& entry : entries_) {
    std::string_view name = entry.name.view();
    // A name that does not fit the column is written in pieces, each on its own line, and the last
    // piece shares its line with the values. The loop ends when sp_FormatName has used up the
    // name.
    YString piece = sp_FormatName(name, nameWidth_, '.');
    while (!name.empty()) {
      std::fprintf(textFile_, "%s\n", piece.c_str());
      piece = sp_FormatName(name, nameWidth_, '.');
    }
    const double used = entry.source->currentValue(circuit);
    // The deviation is relative to the nominal value: 105 against 100 gives 0.05. A nominal of 0
    // gives 0 instead of a division by zero.
    const double deviation = entry.nominal != 0 ? (used - entry.nominal) / entry.nominal : 0.0;
    std::string field = "(" + sp_FormatEng(deviation, valueDigits_ + 1, true, false).str() + ")";
    // Pads short fields so that the column has a fixed width; taking the larger size means a long
    // one is never cut.
    field.resize(std::max<std::size_t>(field.size(), static_cast<std::size_t>(valueDigits_ + 6)), ' ');
    std::fprintf(textFile_, "%s%s %s %s\n", piece.c_str(), sp_FormatEng(entry.nominal, valueDigits_ + 1, false, false).c_str(),
                 sp_FormatEng(used, valueDigits_ + 1, false, false).c_str(), field.c_str());
  }
  noteWriteError();
}

// Closes the text log and reports the first write error of its whole life. Does nothing if no file
// is open, so it may be called more than once.
void ParamLog::end() {
  if (!textFile_)
    return;
  // Flushing first brings out errors in text still buffered, while the stream can still be asked
  // about them; after fclose it no longer can.
  if (std::fflush(textFile_) != 0)
    noteWriteError();
  if (std::fclose(textFile_) != 0 && writeError_ == 0)
    writeError_ = errno;
  // Cleared whether or not closing succeeded, because the stream is gone either way and must not
  // be closed again.
  textFile_ = nullptr;
  if (writeError_ != 0)
    CKTwriteError(circuit_, "%s", sp_OutputFailure(textName_, "Monte Carlo log file", writeError_));
  writeError_ = 0;
}

// Adds the header after the collected steps and saves the document. Returns the failure text, or
// an empty string on success and when no XML log was kept.
YString ParamLog::finish(Circuit* circuit, const YString& path) {
  if (!document_)
    return YString();
  YRef<YDomElement> root = document_->root();
  YRef<YDomElement> header = root->appendChild("header");
  // The sweep job is preferred to the current job. If the job chosen is not a SWEEPan, or is null,
  // the cast gives null and the header has no core numbers or file type.
  JOB* job = circuit->sweepJob ? circuit->sweepJob : circuit->currentJob;
  YString fileType;
  if (auto* sweep = dynamic_cast<SWEEPan*>(job)) {
    header->setAttribute("coreid", sweep->runCoreId);
    header->setAttribute("numcores", sweep->runNumCores);
    // Sweeps of other kinds leave this empty, and the filetype attribute is then omitted.
    fileType = sweep->sweepType == SweepTypeMonteCarlo ? "mclog" : sweep->sweepType == SweepTypeWorstCase ? "wc" : "";
  }
  std::string title = titleOf(circuit).str();
  // Strips line ends and tabs from the end of the title; spaces stay and also stop the stripping.
  while (!title.empty() && (title.back() == '\n' || title.back() == '\r' || title.back() == '\t'))
    title.pop_back();
  header->setAttribute("title", YString(title));
  header->setAttribute("date", formattedDate());
  header->setAttribute("analysis", analysisLineOf(circuit));
  header->setAttribute("group", YString(circuit->currentJob && circuit->currentJob->groupName
                                            ? circuit->currentJob->groupName : ""));
  if (!fileType.isEmpty())
    header->setAttribute("filetype", fileType);
  const YString failure = document_->save(path, "parameter log file");
  // The document is dropped even when saving failed, so a second call returns empty and later
  // steps add no XML.
  document_ = YRef<YDomDocument>();
  steps_ = YRef<YDomElement>();
  return failure;
}

// Tests the same option as the three hooks below, so a circuit with logging switched off never
// asks for its ParamLog here.
void CKTparamLogFinish(Circuit* circuit, const YString& path) {
  if (circuit->optionBlock->noMcLog)
    return;
  if (const YString failure = CKTlocalData<ParamLog>(circuit)->finish(circuit, path); !failure.isEmpty())
    CKTwriteError(circuit, "%s", failure);
}

namespace {

void beginLog(Circuit* circuit, RunContext* context, SweepIterator* iterator) {
  if (!circuit->optionBlock->noMcLog)
    CKTlocalData<ParamLog>(circuit)->begin(circuit, context, iterator);
}
void stepLog(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed) {
  if (!circuit->optionBlock->noMcLog)
    CKTlocalData<ParamLog>(circuit)->step(circuit, context, iterator, seed);
}
void endLog(Circuit* circuit, RunContext*) {
  if (!circuit->optionBlock->noMcLog)
    CKTlocalData<ParamLog>(circuit)->end();
}

// The registration is given the address of this table, so the table needs static lifetime. It is
// defined first so that it is ready when the registration runs at program start.
const ParameterLog kLog{beginLog, stepLog, endLog};
const ParameterLogRegistration registration(&kLog);

} // namespace
