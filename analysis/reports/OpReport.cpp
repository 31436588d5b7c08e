// The operating-point report. The file of option "opInfoFile" is opened
// once per job and every report of the job is appended, so that a
// multi-step run keeps the report of each step.
#include "analysis/reports/OpReport.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/LoadMode.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/RunReports.h"
#include "devices/load/LoadPass.h"
#include "platform/support/BoxedText.h"
#include "platform/support/ReplacingFile.h"
#include "platform/support/YVector.h"

namespace {

// Produces the operating-point report, either in a file of its own named by an option or in the
// list file of the run. CKTwriteOpInfo picks the destination, refreshes the devices' operating
// values unless told not to, and hands over to CKTprintOpReport for the heading, node table and
// device tables. The separate file is held by OpInfoFile as data of the circuit, so successive
// reports of a job go to the same open file until a job phase closes it.
constexpr int kBoxWidth = 80;

// The report file of the running job, put in place of the file at its path
// when the job ends; one that could not be written to the end is reported.
class OpInfoFile : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "OpInfoFile";
  explicit OpInfoFile(Circuit*) {}
  // Still commits an open report, but without a circuit there is nowhere to send an error message.
  ~OpInfoFile() override { close(nullptr); }
  bool onJobPhase(Circuit* circuit, JOB*, int phase, MessageHandler*) override {
    if (phase == 0 || phase == 3)
      close(circuit);
    return true;
  }
  // Calling it again is harmless, since the report is reset after the commit. The path is kept as
  // a member because the message needs it after the file was opened.
  void close(Circuit* circuit) {
    if (report && !report->commit() && circuit)
      CKTwriteError(circuit, "Cannot write file '%s'", path);
    report.reset();
  }
  std::unique_ptr<ReplacingFile> report;
  YString path;
};

std::FILE* reportFile(Circuit* circuit, const char* path) {
  OpInfoFile& info = *CKTlocalData<OpInfoFile>(circuit);
  // The path counts only when no report is open; later calls get the open file whatever path they
  // pass. After a failed open the report is reset, so the next call tries again, and the failure
  // text has to be read before that reset.
  if (!info.report) {
    info.path = path;
    info.report = std::make_unique<ReplacingFile>(info.path, "operating-point report");
    if (!info.report->file()) {
      CKTwriteError(circuit, "%s", info.report->failure());
      info.report.reset();
      return nullptr;
    }
  }
  return info.report->file();
}

// Without a job or a card the quotes stay empty, so the line is still printed.
std::string analysisCardLine(Circuit* circuit) {
  const JOB* job = circuit->currentJob;
  return std::string("Analysis card: \"") + (job && job->analysisLine ? job->analysisLine : "") + "\"";
}

std::string dateLine() {
  const std::time_t now = std::time(nullptr);
  char text[64] = {};
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
  return std::string("Date: ") + text;
}

// The solution stays as the operating point left it; the small-signal load
// only refreshes the devices' operating values.
int refreshOperatingValues(Circuit* circuit) {
  const int n = circuit->solver->getSize(circuit->matrix);
  YVector<Real80> saved(static_cast<std::size_t>(n + 1));
  // The load writes to the right-hand side, so its n + 1 entries, index 0 included, are set aside
  // and put back. This happens before the result is returned, so a failed load leaves the old
  // values too.
  std::copy_n(circuit->rhs, n + 1, saved.data());
  const int result = loadCircuit(circuit, -1, false, LoadMode(1, 3));
  std::copy_n(saved.data(), n + 1, circuit->rhs);
  return result;
}

} // namespace

int CKTwriteOpInfo(Circuit* circuit, RunContext* context, const char* title, bool skipLoad) {
  const char* path = circuit->optionBlock->opInfoFile;
  const bool ownFile = path && *path;
  // A set option decides alone: if its file cannot be opened, the report is not sent to the list
  // file instead.
  std::FILE* file = ownFile ? reportFile(circuit, path) : context ? context->listFile : nullptr;
  // Tested before the load, so no device is evaluated when there is nowhere to write. A missing
  // destination is not an error.
  if (!file)
    return OK;
  const int result = skipLoad ? OK : refreshOperatingValues(circuit);
  // After a failed load nothing is printed and the caller gets the load's error code.
  if (result == OK)
    CKTprintOpReport(circuit, file, title, ownFile);
  return result;
}

int CKTwriteOpReport(Circuit* circuit, RunContext* context, const char* title) {
  return CKTwriteOpInfo(circuit, context, title, false);
}

void CKTprintOpReport(Circuit* circuit, std::FILE* file, const char* title, bool ownFile) {
  const bool hasStep = title && *title;
  const std::string stepLine = std::string("Step: ") + (title ? title : "");
  // Its own file gets the circuit title and the date in the box, while the list file gets a form
  // feed first to start a new page. The step line appears in both only for a title that is not
  // empty.
  if (ownFile) {
    sp_PrintBoxEdge(file, kBoxWidth);
    sp_PrintSides(file, kBoxWidth);
    sp_PrintLineCentred(file, "DC OPERATING POINT RESULTS", kBoxWidth);
    sp_PrintSides(file, kBoxWidth);
    sp_PrintLineCentred(file, (std::string("Title: ") + (circuit->title ? circuit->title->c_str() : "")).c_str(),
                        kBoxWidth);
    sp_PrintLineCentred(file, dateLine().c_str(), kBoxWidth);
    sp_PrintLineCentred(file, analysisCardLine(circuit).c_str(), kBoxWidth);
    if (hasStep)
      sp_PrintLineCentred(file, stepLine.c_str(), kBoxWidth);
    sp_PrintBoxEdge(file, kBoxWidth);
  } else {
    std::fputs("\f\n", file);
    sp_PrintBoxEdge(file, kBoxWidth);
    sp_PrintSides(file, kBoxWidth);
    sp_PrintLineCentred(file, "DC OPERATING POINT RESULTS", kBoxWidth);
    sp_PrintSides(file, kBoxWidth);
    sp_PrintLineCentred(file, analysisCardLine(circuit).c_str(), kBoxWidth);
    if (hasStep)
      sp_PrintLineCentred(file, stepLine.c_str(), kBoxWidth);
    sp_PrintSides(file, kBoxWidth);
    sp_PrintBoxEdge(file, kBoxWidth);
  }
  std::fputs("\nNODE VOLTAGES AND BRANCH CURRENTS\n=================================\n\n", file);
  // Reads the solution rather than the right-hand side; false selects the table instead of
  // ".nodeset" lines.
  CKTprintNodeValues(circuit, file, false);
  std::fputs("\f\n", file);
  std::fputs("DEVICE OPERATING POINT VALUES\n=============================\n\n", file);
  CKTwriteOpDeviceTables(circuit, file);
}
