// The end-of-run processing of sensitivity, Monte Carlo and worst-case runs.
#include "statistics/RunDataProcessors.h"

#include <unistd.h>

#include <string>

#include "analysis/job/RunContext.h"
#include "analysis/multistep/SweepIterator.h"
#include "analysis/swept/SweepJob.h"
#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "platform/results/ResultStore.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/PathNames.h"
#include "platform/support/TempData.h"
#include "statistics/RandomVarTable.h"
#include "statistics/RunMeritStep.h"
#include "statistics/SensitivityFiles.h"

namespace {

// Turns the files of a finished statistical run into an index file and, where asked, into reports
// compiled from that index. The shared process method first calls the derived class's meritStep,
// since a merit file must exist before the index can list it, then writes the index, compiles it
// and writes the HTML report and the result file. A failed merit step lets the rest go on and only
// makes the result false, whereas a failed index ends the processing. Messages go to the handler.
struct KindOptions {
  bool writeHtml;
  const char* htmlFile;
  const char* styleSheet;
  bool open;
  const char* followUp; // null: none
};

// Picks the option fields of one kind. The texts are pointers, not copies, so the result is to be
// used while the option block's strings last. Monte Carlo has neither an open option nor a
// follow-up command.
KindOptions optionsOf(ReportKind kind, const OptionBlock& o) {
  switch (kind) {
  case ReportKind::Sensitivity:
    return {o.writeSensHtml != 0, o.sensHTMLfile, o.sensCSSFile, o.openSensTable != 0, "msw_load_sensitivity_report"};
  case ReportKind::MonteCarlo:
    return {o.writeMcLogHtml != 0, o.mcLogHTMLFile, o.mcLogCSSFile, false, nullptr};
  case ReportKind::WorstCase:
    return {o.writeWcHtml != 0, o.wcHTMLfile, o.wcCSSFile, o.openWcReport != 0, "msw_write_worstcase_html"};
  }
  return {};
}

// Empty without a current job or group name, which both merit steps take as nothing to evaluate.
YString groupOf(Circuit* circuit) {
  const JOB* job = circuit->currentJob;
  return job && job->groupName ? YString(job->groupName) : YString();
}

// Evaluates the netlist's merit functions and writes them to the merit file,
// whose name `meritFile` receives; false when they failed to evaluate or the
// file could not be written.
bool evaluateAndWriteMerit(Circuit* circuit, RunContext& context, MessageHandler& handler,
                           const RunMeritEvaluation& request, const char* suffix, YString& meritFile) {
  switch (evaluateRunMeritFunctions(circuit, context, handler, request)) {
  // Having no merit functions is a success; the file name stays empty, so the index lists no merit
  // file.
  case RunMeritOutcome::None:
    return true;
  case RunMeritOutcome::Failed:
    return false;
  case RunMeritOutcome::Evaluated:
    break;
  }
  std::string path, cause;
  const int descriptor = sp_CreateTempDataFile(request.group.str(), suffix, path, cause);
  if (descriptor < 0) {
    handler.error("%s", cause);
    return false;
  }
  // Only the path is needed from here on, as the table writes the file by name; the open
  // descriptor would otherwise leak.
  close(descriptor);
  const YString file(path);
  // The zero range has no effect, because with merit functions alone the steps are not written.
  if (YString failure; !CKTgetRandomVarTable(circuit)->writeSensitivityFile(
          circuit, file, 0, 0, RandomVarFileContent::MeritFunctions, &failure)) {
    handler.error("%s", failure);
    return false;
  }
  // Set only after a successful write, so a file that failed never reaches the index.
  meritFile = file;
  return true;
}

} // namespace

bool RunDataProcessStatistical::process(RunContext& context, const std::vector<YString>& groupDataFiles,
                                        Circuit* circuit, MessageHandler& handler) {
  std::vector<YString> files;
  for (const YString& dataFile : groupDataFiles)
    files.push_back(SweepIterator::analysisDataFileName(dataFile));
  YString meritFile;
  // The outcome is held until the end: the data files can still be indexed and reported without
  // merit values.
  const bool meritOk = meritStep(context, circuit, handler, meritFile);
  if (!meritFile.isEmpty())
    files.push_back(meritFile);
  if (YString failure; !writeSensitivityIndexFile(files, indexFile_, &failure)) {
    handler.error("%s", failure);
    // The report is compiled by reading the index, so nothing further can be done without it.
    return false;
  }
  const KindOptions options = optionsOf(kind_, *circuit->optionBlock);
  // Compiling is skipped when neither output is wanted.
  if (options.writeHtml || !outFile_.isEmpty()) {
    StatisticalReport report;
    std::vector<YString> problems;
    const bool compiled = compileStatisticalReport(indexFile_, report, problems);
    // Reported whether or not the compile succeeded, since it can return problems along with a
    // usable report.
    for (const YString& problem : problems)
      handler.error("%s", problem);
    if (!compiled) {
      handler.error("Cannot compile the report data of index file '%s'", indexFile_);
    } else {
      if (options.writeHtml) {
        const YString htmlFile(options.htmlFile ? options.htmlFile : "");
        const YString styleSheet = sp_TranslateSystemPath(options.styleSheet ? options.styleSheet : "");
        // A failure here is reported but neither stops the result file below nor changes the
        // return value.
        if (const YString failure = writeStatisticalHtmlReport(kind_, htmlFile, styleSheet, report);
            !failure.isEmpty())
          handler.error("%s", failure);
      }
      if (!outFile_.isEmpty())
        if (const YString failure = writeStatisticalResultFile(outFile_, report); !failure.isEmpty())
          handler.error("%s", failure);
    }
  }
  if (options.open && options.followUp)
    context.addFollowUpCommand(YString(options.followUp));
  // False here means that the merit step failed; report failures show only as messages.
  return meritOk;
}

bool RunDataProcessSensitivity::meritStep(RunContext& context, Circuit* circuit, MessageHandler& handler,
                                          YString& meritFile) {
  const YString group = groupOf(circuit);
  // Null both when there is no sweep job and when it is of another class, so the test below checks
  // the job itself too. A run without a sweep job goes on to the evaluation.
  const auto* sweep = dynamic_cast<const SWEEPan*>(circuit->sweepJob);
  // A sensitivity analysis run inside another kind of sweep has no merit data of its own.
  if (group.isEmpty() || (circuit->sweepJob && (!sweep || sweep->sweepType != SweepTypeSensitivity)))
    return true;
  // The last field is true without an outer sweep job: the steps are then the points of the
  // analysis' own sweep.
  return evaluateAndWriteMerit(circuit, context, handler,
                               RunMeritEvaluation{group, sensitivityId_, false, circuit->sweepJob == nullptr},
                               "-merit.qzmsw", meritFile);
}

bool RunDataProcessWorstCase::meritStep(RunContext& context, Circuit* circuit, MessageHandler& handler,
                                        YString& meritFile) {
  const YString group = groupOf(circuit);
  if (group.isEmpty())
    return true;
  // Unlike the sensitivity step, this one accepts an outer sweep of whatever type and evaluates in
  // worst-case mode.
  return evaluateAndWriteMerit(circuit, context, handler,
                               RunMeritEvaluation{group, meritId_, true, circuit->sweepJob == nullptr},
                               "-wcmerit.qzmsw", meritFile);
}
