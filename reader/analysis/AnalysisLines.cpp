// Analysis lines: the job of each keyword and the forms of its parameters.
#include "reader/analysis/AnalysisLines.h"

#include <array>
#include <span>

#include "kernel/AnalysisJob.h"
#include "kernel/CircuitJobs.h"
#include "reader/analysis/AnalysisForms.h"
#include "reader/analysis/AnalysisTable.h"
#include "reader/entry/Circ.h"
#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "devices/AnalysisParamQuery.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/Tokenizer.h"

namespace {

// The first `limit` words of the line.
std::vector<YString> firstWords(const YString& text, std::size_t limit) {
  // The keyword counts as word 0. The result is shorter than `limit` when the line runs out, so
  // callers check the size before they index.
  std::vector<YString> words;
  const char* cursor = text.c_str();
  while (words.size() < limit) {
    YString word = sp_GetToken(cursor, kNetlistDelimiters);
    if (word.isEmpty())
      break;
    words.push_back(std::move(word));
  }
  return words;
}

// The cursor after the line's keyword.
const char* afterKeyword(const NetlistLine& line) {
  // The pointer goes into line.text's own buffer, so the text must stay unchanged while the cursor
  // is in use.
  const char* cursor = line.text.c_str();
  sp_GetToken(cursor, kNetlistDelimiters);
  return cursor;
}

// Reads the parameters with the row whose first name is the next word
// (searched from the last row); row 0 when none.
bool readAnalysisMode(const char*& cursor, JOB* job, std::span<const AnalysisModeRow> modes, NetlistLine& line,
                      YString& error, Circ& circ) {
  // Only the copy moves past the mode word. The caller's cursor still stands before it, so
  // readAnalysisParams meets that word itself, as the first name of the row suggests.
  const char* peek = cursor;
  const YString word = sp_GetToken(peek, kNetlistDelimiters);
  // `modes` must not be empty. For ".dc temp ..." the row {"temp", "stp"} is taken; a word that
  // begins no row, such as a source name, leaves {"device", "stp"}.
  const AnalysisModeRow* chosen = &modes[0];
  for (auto row = modes.rbegin(); row != modes.rend(); ++row)
    if (word.equalsNoCase(row->names[0])) {
      chosen = &*row;
      break;
    }
  return circ.readAnalysisParams(job, cursor, error, line, *chosen, nullptr);
}

// A SWEEP word at the cursor makes the sweep job and reads its mode; true
// when the word was there, whether or not its parameters were good.
bool readSweepSpec(const char*& cursor, NetlistLine& line, Circ& circ) {
  // The word is consumed even when it is not SWEEP. The callers do no more than report an error
  // after that, so they don't need the old position.
  const YString word = sp_GetToken(cursor, kNetlistDelimiters);
  if (!word.equalsNoCase("SWEEP"))
    return false;
  JOB* sweep = nullptr;
  if (CKTcreateJob(circ.circuit(), DescriptorSweep, "Sweep Analysis", &sweep, cursor) != 0) {
    line.addError("%s analysis is not supported by this version", "Sweep Analysis");
    // The error is already on the line; true keeps the caller from adding its own "Bad syntax"
    // message as well.
    return true;
  }
  YString error;
  if (!readAnalysisMode(cursor, sweep, kSweepModes, line, error, circ))
    line.addError("Bad syntax in SWEEP specification - %s", error);
  return true;
}

// Reads with a fixed form; reports the failure unless a SWEEP follows.
void readWithForm(Circ& circ, NetlistLine& line, JOB* job, const AnalysisModeRow& form, const char* message) {
  const char* cursor = afterKeyword(line);
  YString error;
  int count = 0;
  // A failed read is not yet an error, as it may have stopped at a SWEEP word. The sweep is then
  // read from where the cursor was left, and the text in `error` is dropped. After a good read no
  // SWEEP is looked for.
  if (!circ.readAnalysisParams(job, cursor, error, line, form, &count) && !readSweepSpec(cursor, line, circ))
    line.addError(message, error);
}

void readWithModes(Circ& circ, NetlistLine& line, JOB* job, std::span<const AnalysisModeRow> modes,
                   const char* message) {
  const char* cursor = afterKeyword(line);
  YString error;
  if (!readAnalysisMode(cursor, job, modes, line, error, circ) && !readSweepSpec(cursor, line, circ))
    line.addError(message, error);
}

bool isFrequencyScaleWord(const YString& word) {
  return word.equalsNoCase("dec") || word.equalsNoCase("lin") || word.equalsNoCase("oct");
}

// The integer value of a job parameter when the job has it.
bool askInteger(JOB* job, const char* name, bool& value) {
  // `value` becomes whether the integer is nonzero, and it keeps its old content when the job
  // lacks the parameter or the query fails. The return tells only that the parameter exists.
  const IFparamInfo* info = nullptr;
  if (!job->findParam(name, &info))
    return false;
  IFparamValue answer;
  if (job->askParam(info->id, &answer) == 0)
    value = answer.integer() != 0;
  return true;
}

bool readStatisticalFlags(JOB* job, bool& monteCarlo, bool& sensitivity, bool firstJob) {
  // The first job's answer replaces what the caller passed in. A later job is asked only while the
  // flag is false, so it can set the flag but not clear it: monte 1 in the first job and 0 in the
  // second stays true.
  if (firstJob || !monteCarlo)
    askInteger(job, "monte", monteCarlo);
  if (firstJob || !sensitivity)
    askInteger(job, "sens", sensitivity);
  // Worst case shares the sensitivity flag, and is asked only when "sens" has not set it, so a
  // zero "wc" cannot undo it.
  if (!sensitivity)
    askInteger(job, "wc", sensitivity);
  return true;
}

} // namespace

void enterTranLine(Circ& circ, NetlistLine& line, JOB* job) {
  const std::vector<YString> words = firstWords(line.text, 3);
  // The count includes the keyword. ".tran 1m" has two words and ".tran 1m SWEEP" has SWEEP third,
  // so 1m is tstop; in ".tran 1u 2m" the third word is a value, so the names are tstep and tstop.
  const bool stopOnly =
      words.size() == 2 || (words.size() > 2 && (words[2].equalsNoCase("SWEEP") || words[2].equalsNoCase("uic")));
  readWithForm(circ, line, job, kTransientForms[stopOnly ? 0 : 1], "Bad syntax in .TRAN control - %s");
}

void enterAcLine(Circ& circ, NetlistLine& line, JOB* job) {
  readWithModes(circ, line, job, kAcModes, "Bad syntax in .AC control - %s");
}

void enterDcLine(Circ& circ, NetlistLine& line, JOB* job) {
  readWithModes(circ, line, job, kDcModes, "Bad syntax in .DC control - %s");
}

void enterNoiseLine(Circ& circ, NetlistLine& line, JOB* job) {
  const std::vector<YString> words = firstWords(line.text, 6);
  const char* message = "Bad syntax in .NOISE control - %s";
  // The place of the scale word tells whether a reference node is given. ".noise V out V1 dec" has
  // it at index 4 and takes the form without VN; ".noise V out ref V1 dec" has it at index 5 and
  // takes the form with VN.
  if (words.size() > 4 && isFrequencyScaleWord(words[4]))
    readWithForm(circ, line, job, kNoiseForms[1], message);
  else if (words.size() > 5 && isFrequencyScaleWord(words[5]))
    readWithForm(circ, line, job, kNoiseForms[0], message);
  else
    readWithModes(circ, line, job, kNoiseModes, message);
}

void enterTfLine(Circ& circ, NetlistLine& line, JOB* job) {
  const std::vector<YString> words = firstWords(line.text, 6);
  if (words.size() < 3) {
    line.addError("Bad syntax in .TF control");
    return;
  }
  std::size_t count = words.size();
  // Only the words before SWEEP choose the form. ".tf V out V1 SWEEP temp" has SWEEP at index 4,
  // so count is 4 and the form is {"V", "INSRC"}.
  for (std::size_t i = words.size(); i-- > 0;)
    if (words[i].equalsNoCase("SWEEP")) {
      count = i;
      break;
    }
  const char* message = "Bad syntax in .TF control - %s";
  // The counts are exact: ".tf V out ref V1" has five words and so a VN. Any other length goes to
  // the mode table, whose row 0 also begins with V.
  if (count == 5 && words[1].equalsNoCase("V"))
    readWithForm(circ, line, job, kTransferFunctionForms[0], message);
  else if (count == 4 && words[1].equalsNoCase("V"))
    readWithForm(circ, line, job, kTransferFunctionForms[1], message);
  else if (count == 4 && words[1].equalsNoCase("I"))
    readWithForm(circ, line, job, kTransferFunctionForms[2], message);
  else
    readWithModes(circ, line, job, kTransferFunctionModes, message);
}

void enterSensLine(Circ& circ, NetlistLine& line, JOB* job) {
  const std::vector<YString> words = firstWords(line.text, 6);
  if (words.size() < 3) {
    line.addError("Bad syntax in .SENS control");
    return;
  }
  const AnalysisModeRow* form = words[1].equalsNoCase("V")   ? &kSensitivityForms[0]
                                : words[1].equalsNoCase("I") ? &kSensitivityForms[1]
                                                             : nullptr;
  if (!form) {
    line.addError(".SENS control must specify either 'V' or 'I'");
    return;
  }
  const char* cursor = afterKeyword(line);
  YString error;
  int count = 0;
  // Unlike the other handlers, this one does not try a SWEEP after a failed read, so each failure
  // is reported.
  if (!circ.readAnalysisParams(job, cursor, error, line, *form, &count))
    line.addError("Bad syntax in .SENS control - %s", error);
}

bool enterAnalysisLine(NetlistLine& line, Circ& circ) {
  const char* cursor = line.text.c_str();
  const YString keyword = sp_GetToken(cursor, kNetlistDelimiters);
  if (keyword.isEmpty()) {
    line.addError("Empty analysis line");
    return false;
  }
  const AnalysisTableRow* row = nullptr;
  for (const AnalysisTableRow& candidate : AnalysisTable)
    if (keyword.equalsNoCase(candidate.keyword)) {
      row = &candidate;
      break;
    }
  if (!row) {
    line.addError("Unknown analysis '%s'", keyword);
    return false;
  }
  JOB* job = nullptr;
  // The job is made before its parameters are read because the handler fills it in. The type comes
  // from the row and is not the row's position: .noise is type 4 in the fourth row, index 3.
  if (CKTcreateJob(circ.circuit(), row->type, row->title, &job, line.text.c_str()) != 0) {
    line.addError("%s analysis is not supported by this version", row->title);
    return false;
  }
  if (row->handler)
    row->handler(circ, line, job);
  return true;
}

bool collectSweepParams(JOB* job, std::list<YString>& names) {
  bool found = false;
  const IFparamInfo* info = nullptr;
  IFparamValue value;
  // An empty or null name does not count as a swept parameter.
  if (job->findParam("param", &info) && job->askParam(info->id, &value) == 0 && value.string() && *value.string()) {
    names.emplace_back(value.string());
    found = true;
  }
  // These names join the list but leave `found` as it is. Names are appended without a check for
  // duplicates, and null entries are skipped.
  if (job->findParam("optparams", &info) && job->askParam(info->id, &value) == 0)
    if (const RefArray<char*>* texts = value.stringVectorOrNull())
      for (std::size_t i = 0; i < texts->size(); ++i)
        if ((*texts)[i])
          names.emplace_back((*texts)[i]);
  return found;
}

bool enterAnalysisCard(NetlistLine& card, Circ& circ, std::list<YString>& sweepNames, bool& monteCarlo,
                       bool& sensitivity) {
  // False here means no job was made, but the same value at the end means that no "param" name was
  // found, so a caller cannot tell the two apart by the result.
  if (!enterAnalysisLine(card, circ))
    return false;
  bool found = false;
  JOB* job = nullptr;
  if (CKTcurrentJob(circ.circuit(), &job)) {
    found = collectSweepParams(job, sweepNames) || found;
    readStatisticalFlags(job, monteCarlo, sensitivity, true);
  }
  if (CKTalternateJob(circ.circuit(), &job)) {
    // The call stands left of || so that it runs even when the first job already gave a name; the
    // other way round this job's names would be lost.
    found = collectSweepParams(job, sweepNames) || found;
    readStatisticalFlags(job, monteCarlo, sensitivity, false);
  }
  return found;
}

bool enterAnalysisLines(const std::vector<YString>& texts, Circ& circ, std::list<YString>* optionNames) {
  bool result = true;
  for (const YString& text : texts) {
    NetlistLine line(text);
    if (isAnalysisLine(text))
      result = enterAnalysisLine(line, circ) && result;
    else if (line.kind == lkOptions)
      circ.enterOptionsLine(line, false, optionNames);
    else
      result = false;
  }
  return result;
}
