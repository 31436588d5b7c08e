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

struct KindOptions {
  bool writeHtml;
  const char* htmlFile;
  const char* styleSheet;
  bool open;
  const char* followUp; // null: none
};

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

YString groupOf(Circuit* circuit) {
  const JOB* job = circuit->currentJob;
  return job && job->groupName ? YString(job->groupName) : YString();
}

// Writes the netlist's merit functions, as evaluated, to the merit file; its
// name when written.
YString writeMeritFile(Circuit* circuit, const YString& group, const char* suffix, const char* failure,
                       MessageHandler& handler) {
  std::string path, cause;
  const int descriptor = sp_CreateTempDataFile(group.str(), suffix, path, cause);
  if (descriptor < 0) {
    handler.error("%s", cause);
    return YString();
  }
  close(descriptor);
  const YString meritFile(path);
  if (CKTgetRandomVarTable(circuit)->writeSensitivityFile(circuit, meritFile, 0, 0,
                                                          RandomVarFileContent::MeritFunctions))
    return meritFile;
  handler.error(failure, meritFile);
  return YString();
}

} // namespace

void RunDataProcessStatistical::process(RunContext& context, const std::vector<YString>& groupDataFiles,
                                        Circuit* circuit, MessageHandler& handler) {
  std::vector<YString> files;
  for (const YString& dataFile : groupDataFiles)
    files.push_back(SweepIterator::analysisDataFileName(dataFile));
  if (const YString meritFile = meritStep(context, circuit, handler); !meritFile.isEmpty())
    files.push_back(meritFile);
  if (!writeSensitivityIndexFile(files, indexFile_)) {
    handler.error("Write to index file '%s' failed", indexFile_);
    return;
  }
  const KindOptions options = optionsOf(kind_, *circuit->optionBlock);
  if (options.writeHtml || !outFile_.isEmpty()) {
    StatisticalReport report;
    if (!compileStatisticalReport(indexFile_, report)) {
      handler.error("Cannot compile the report data of index file '%s'", indexFile_);
    } else {
      if (options.writeHtml) {
        const YString htmlFile(options.htmlFile ? options.htmlFile : "");
        const YString styleSheet = sp_TranslateSystemPath(options.styleSheet ? options.styleSheet : "");
        if (!writeStatisticalHtmlReport(kind_, htmlFile, styleSheet, report))
          handler.error("Cannot write report file '%s'", htmlFile);
      }
      if (!outFile_.isEmpty() && !writeStatisticalResultFile(outFile_, report))
        handler.error("Cannot write result file '%s'", outFile_);
    }
  }
  if (options.open && options.followUp)
    context.addFollowUpCommand(YString(options.followUp));
}

YString RunDataProcessSensitivity::meritStep(RunContext& context, Circuit* circuit, MessageHandler& handler) {
  const YString group = groupOf(circuit);
  const auto* sweep = dynamic_cast<const SWEEPan*>(circuit->sweepJob);
  // A sensitivity analysis run inside another kind of sweep has no merit data of its own.
  if (group.isEmpty() || (circuit->sweepJob && (!sweep || sweep->sweepType != SweepTypeSensitivity)))
    return YString();
  if (!evaluateRunMeritFunctions(circuit, context, handler,
                                 RunMeritEvaluation{group, sensitivityId_, false, circuit->sweepJob == nullptr}))
    return YString();
  return writeMeritFile(circuit, group, "-merit.qzmsw", "Write to sensitivity data file '%s' failed", handler);
}

YString RunDataProcessWorstCase::meritStep(RunContext& context, Circuit* circuit, MessageHandler& handler) {
  const YString group = groupOf(circuit);
  if (group.isEmpty() || !evaluateRunMeritFunctions(circuit, context, handler,
                                                    RunMeritEvaluation{group, meritId_, true,
                                                                       circuit->sweepJob == nullptr}))
    return YString();
  return writeMeritFile(circuit, group, "-wcmerit.qzmsw", "Write to worst-case data file '%s' failed", handler);
}
