// The parameters of an analysis line read into its job: values without a
// name fill the positional names of the line's form, the rest are name and
// value pairs.
#include <string>

#include "kernel/AnalysisJob.h"
#include "kernel/SimErrorCode.h"
#include "reader/analysis/AnalysisForms.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/line/NetlistLine.h"
#include "reader/values/ParamValueRead.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/Tokenizer.h"

namespace {

// Reads the words of an analysis line into its job, one parameter per round. A word that names a
// parameter is followed by its value; any other word is tried again as the value of the positional
// name for the current slot. The descriptor found by findJobParam steers the reading of the value,
// and setJobParam then stores it. The restart point and the count move on once a parameter is
// stored, so a failure leaves the cursor before the refused word.
constexpr const char* kDelimiters = " =(),\t";
constexpr int kLabelId = 100000;
constexpr int kMaxPositional = 8;

// The parameter every analysis accepts: the job's label.
constexpr IFparamInfo kJobIdParam = {"id", kLabelId, IF_STRING | IF_SET | IF_ASK, "PT_UNKNOWN",
                                     IFparamDefault::ofInteger(0), -1, 0, 0, ""};

// The parameter of the job's analysis (or "id") of that name.
const IFparamInfo* findJobParam(JOB* job, const YString& name) {
  if (const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex))
    for (int i = 0; i < descriptor->numParms; ++i)
      if (descriptor->parms[i].keyword && name.equalsNoCase(descriptor->parms[i].keyword))
        return &descriptor->parms[i];
  return name.equalsNoCase(kJobIdParam.keyword) ? &kJobIdParam : nullptr;
}

// Ids from kLabelId upwards go to the job's label; lower ones go to the analysis's own setter, and
// without one the result is E_BADPARM.
int setJobParam(JOB* job, int id, IFparamValue& value) {
  if (id >= kLabelId) {
    job->label = value.string();
    return OK;
  }
  const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex);
  if (!descriptor || !descriptor->setParm)
    return E_BADPARM;
  return descriptor->setParm(job, id, &value, descriptor);
}

} // namespace

bool CircuitDescription::readAnalysisParams(JOB* job, const char*& cursor, YString& error, NetlistLine& line,
                                            const AnalysisModeRow& row, int* count) {
  int set = 0;
  bool positionalOver = false;
  const char* before = cursor;
  YString token = sp_GetToken(cursor, kDelimiters);
  YString written = token;
  bool result = true;
  while (!token.isEmpty()) {
    const IFparamInfo* info = job ? findJobParam(job, token) : nullptr;
    int jobError = OK;
    bool read = false;
    int readResult = paramReadOk;
    if (info) {
      IFparamValue value;
      readResult = readParamValue(getSymbolTable(), cursor, line, value, *info);
      read = readResult == paramReadOk;
      if (read)
        jobError = setJobParam(job, info->id, value);
    }
    if (read && jobError == OK) {
      // With a row count of 2, storing a third parameter ends positional reading for the rest of
      // the line.
      if (set >= row.count)
        positionalOver = true;
      ++set;
      before = cursor;
      token = sp_GetToken(cursor, kDelimiters);
      written = token;
      continue;
    }
    // For "1m" in a slot named "stop", the token becomes "stop" and the cursor goes back, so the
    // next round reads 1m as its value. Named parameters use up slots too. The limit keeps the
    // index within the row's names.
    if (!positionalOver && !info && set < kMaxPositional) {
      const char* positional = row.names[static_cast<std::size_t>(set)];
      // A token already equal to the slot's name has been looked up without success; trying it
      // again would loop forever.
      if (positional && *positional && !token.equalsNoCase(positional)) {
        token = positional;
        cursor = before;
        continue;
      }
    }
    // The last message quotes the word as written, since the token may by now hold a positional
    // name.
    if (jobError != OK && jobError != E_BADPARM)
      error = YString("Error reading parameter '" + token.str() + "'\n" + errorCodeMessage(jobError).str());
    else if (readResult == paramReadOutOfRange)
      error = YString("Value of parameter '" + token.str() + "' is outside the integer range");
    else if (info)
      error = YString("Error reading parameter '" + token.str() + "'");
    else
      error = YString("'" + written.str() + "' unexpected");
    cursor = before;
    result = false;
    break;
  }
  // Written on failure too, giving the number stored before the error.
  if (count)
    *count = set;
  return result;
}
