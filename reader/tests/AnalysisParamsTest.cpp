// Typed value reading and the parameters of analysis lines: positional
// values, name and value pairs, and the messages of a bad line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/CktSymbolTable.h"
#include "reader/analysis/AnalysisForms.h"
#include "reader/values/ParamValueRead.h"
#include "reader/tests/support/EntryFixture.h"
#include "kernel/device/IFparamValue.h"

namespace {

using Strings = std::vector<std::string>;

// The ids 1 to 6 also index the name table in setTranParam, so a new id needs its name at the same
// position there.
constexpr int kTstep = 1, kTstop = 2, kTstart = 3, kTmax = 4, kUic = 5, kPoints = 6, kRefused = 7;

inline const IFparamInfo kTranParams[] = {
    {"tstep", kTstep, IF_REAL | IF_SET, "PT_TIME", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"tstop", kTstop, IF_REAL | IF_SET, "PT_TIME", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"tstart", kTstart, IF_REAL | IF_SET, "PT_TIME", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"tmax", kTmax, IF_REAL | IF_SET, "PT_TIME", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"uic", kUic, IF_FLAG | IF_SET, "PT_NONE", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"points", kPoints, IF_INTEGER | IF_SET, "PT_NONE", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"refused", kRefused, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(0), -1, 0, 0, ""},
};

// A job that logs every parameter set on it.
class LoggingJob : public JOB {
public:
  // Must equal the index under which the fixture registers kTranDescriptor, which is what ties
  // this job to the parameter table.
  LoggingJob() : JOB(nullptr) { analysisIndex = kTestIndex; }
  bool isFinalStep(Circuit*) override { return true; }
  int getAnalysisType() override { return AnalysisTran; }
  Strings settings;
  static constexpr int kTestIndex = 3;
};

int setTranParam(JOB* job, int id, IFparamValue* value, const AnalysisDescriptor*) {
  // Has to come before the name lookup: the table holds entries 0 to 6, and this id is 7. The
  // nonzero return stands for a job that rejects a value which was read correctly.
  if (id == kRefused)
    return 2;
  const char* names[] = {"", "tstep", "tstop", "tstart", "tmax", "uic", "points"};
  char text[64];
  // Reals print with %g, so 1u is logged as "1e-06"; the other kinds here are flags and integers
  // and print as whole numbers, so a set flag reads "uic=1".
  if (value->getKind() == IF_VALUE_REAL)
    std::snprintf(text, sizeof text, "%s=%g", names[id], value->real());
  else
    std::snprintf(text, sizeof text, "%s=%d", names[id], value->integer());
  // Valid because the tests here pass only LoggingJob objects.
  static_cast<LoggingJob*>(job)->settings.push_back(text);
  return 0;
}

const AnalysisDescriptor kTranDescriptor = {
    DescriptorTran, "TRAN", "Transient", static_cast<int>(std::size(kTranParams)), kTranParams, nullptr, nullptr,
    setTranParam,  nullptr, nullptr, nullptr, nullptr, AnalysisTran};

// A row lists the names that bare values fill in order, followed by how many there are; the number
// must match the list.
const AnalysisModeRow kStopOnly = {{"tstop"}, 1};
const AnalysisModeRow kFull = {{"tstep", "tstop", "tstart", "tmax"}, 4};

class AnalysisParamsTest : public EntryFixture {
protected:
  // Reads the text into a fresh job; returns its settings, with the message
  // and the text left after the cursor when the line is bad.
  Strings read(const char* text, const AnalysisModeRow& row, std::string* problem = nullptr) {
    LoggingJob job;
    NetlistLine line{YString(text)};
    const char* cursor = text;
    YString error;
    // Starts at a value no correct read can give, so a count that was never written fails the
    // check below.
    int count = -1;
    const bool ok = circ->readAnalysisParams(&job, cursor, error, line, row, &count);
    // An "id=" entry is counted but goes into the job's label and not through the setter, hence
    // the extra one. A refused parameter is neither logged nor counted.
    EXPECT_EQ(count, static_cast<int>(job.settings.size()) + (job.label ? 1 : 0)) << text;
    if (problem)
      *problem = ok ? std::string() : error.str() + " | " + cursor;
    // Copied into the fixture because the job ends with this call.
    label = job.label ? job.label : "";
    return job.settings;
  }

  AnalysisDescriptorRegistration registration{LoggingJob::kTestIndex, &kTranDescriptor};
  std::string label;
};

TEST_F(AnalysisParamsTest, PositionalValuesFillTheFormsNames) {
  std::string problem;
  EXPECT_EQ(read("1m", kStopOnly), Strings{"tstop=0.001"});
  // The form has a single name, so the second bare value has nowhere to go. The first setting
  // stays in the job although the line fails.
  EXPECT_EQ(read("1m 2m", kStopOnly, &problem), Strings{"tstop=0.001"});
  EXPECT_EQ(problem, "'2m' unexpected |  2m");
  EXPECT_EQ(read("1u 1m 0 10n", kFull), (Strings{"tstep=1e-06", "tstop=0.001", "tstart=0", "tmax=1e-08"}));
  // Named values are set in the order they are typed, not in the order of the form.
  EXPECT_EQ(read("tmax=10n tstart 0 tstop=1m tstep=1u", kFull),
            (Strings{"tmax=1e-08", "tstart=0", "tstop=0.001", "tstep=1e-06"}));
  // One parameter has been set when 2m is read, so it takes index 1 of the form, which is tstop
  // again, and not the first free name.
  EXPECT_EQ(read("tstop=1m 2m", kFull), (Strings{"tstop=0.001", "tstop=0.002"}))
      << "the bare value fills the positional index of the parameters set so far";
  // The flag takes no value from the line: the word after it is read as the next parameter name.
  EXPECT_EQ(read("1u 1m uic points 100k", kFull), (Strings{"tstep=1e-06", "tstop=0.001", "uic=1", "points=100000"}));
  EXPECT_EQ(read("1m id=run1", kStopOnly), Strings{"tstop=0.001"});
  EXPECT_EQ(label, "run1");
}

TEST_F(AnalysisParamsTest, MessagesOfABadLine) {
  std::string problem;
  // tstep has no value after it. Reading stops there, but the two settings before it remain.
  EXPECT_EQ(read("1m uic=on tstep", kStopOnly, &problem), (Strings{"tstop=0.001", "uic=1"}));
  EXPECT_EQ(problem, "Error reading parameter 'tstep' |  tstep");
  // On a bad value the cursor is put back to the parameter's name, so the remaining text is the
  // whole pair.
  EXPECT_EQ(read("points k10", kFull, &problem), Strings{});
  EXPECT_EQ(problem, "Error reading parameter 'points' | points k10");
  // The value is well formed and the job itself turns it down, which adds a second line to the
  // message.
  read("refused=1", kFull, &problem);
  EXPECT_EQ(problem, "Error reading parameter 'refused'\nInternal simulator error #14 | refused=1");
  read("1m bogus", kStopOnly, &problem);
  EXPECT_EQ(problem, "'bogus' unexpected |  bogus");
}

TEST_F(AnalysisParamsTest, ValuesByKind) {
  const struct {
    int type;
    const char* text;
    int result;
    const char* value;
    const char* rest;
  } cases[] = {
      {IF_REAL, "2.5k x", paramReadOk, "2500", " x"},
      {IF_REAL, "abc", paramReadMalformed, "", ""},
      {IF_REAL, "", paramReadNoValue, "", ""},
      {IF_INTEGER, "10k", paramReadOk, "10000", ""},
      {IF_INTEGER, "-2.7", paramReadOk, "-2", ""},
      {IF_INTEGER, "k10", paramReadMalformed, "", ""},
      {IF_INTEGER, "3e9", paramReadOutOfRange, "", ""},
      {IF_INTEGER, "-1e300", paramReadOutOfRange, "", ""},
      {IF_FLAG, "off", paramReadOk, "0", ""},
      {IF_FLAG, "", paramReadOk, "1", ""},
      {IF_FLAG, "reltol=1", paramReadOk, "1", "reltol=1"},
      {IF_REALVEC, "1 2 3 x", paramReadOk, "[1,2,3]", " x"},
      {IF_REALVEC, "x", paramReadMalformed, "", "x"},
      {IF_STRINGVEC, "[a b c] d", paramReadOk, "[a,b,c]", " d"},
      {IF_STRINGVEC, "a b", paramReadOk, "[a,b]", ""},
      {IF_STRING, "name rest", paramReadOk, "name", " rest"},
      {IF_STRING | IF_SCRIPT, "\"sub/data.txt\"", paramReadOk, "/netlists/sub/data.txt", ""},
      {IF_STRING | IF_SCRIPT, "/abs/data.txt", paramReadOk, "/abs/data.txt", ""},
      {IF_STRING | IF_SCRIPT, "\"Run /local x.cir\" next", paramReadOk, "Run /local x.cir", " next"},
      {IF_STRING | IF_SCRIPT, "'a b' next", paramReadOk, "a b", " next"},
      {IF_STRING | IF_SCRIPT, "{a b} next", paramReadOk, "a b", " next"},
      {0x80, "x", paramReadBadKind, "", ""},
  };
  NetlistLine line{YString(".options")};
  // Supplies the folder, /netlists, that relative file names are resolved against.
  line.fullPath = "/netlists/deck.cir";
  for (const auto& c : cases) {
    const IFparamInfo info{"p", 1, c.type | IF_SET, "PT_NONE", IFparamDefault::ofInteger(0), -1, 0, 0, ""};
    IFparamValue value;
    const char* cursor = c.text;
    EXPECT_EQ(readParamValue(circ->getSymbolTable(), cursor, line, value, info), c.result) << c.text;
    // Checked for failed reads too, since the cursor position after an error is part of the
    // expected behavior.
    EXPECT_STREQ(cursor, c.rest) << c.text;
    // After a failed read the value is not examined.
    if (c.result != paramReadOk)
      continue;
    std::string text;
    // Going through an integer avoids the six decimals to_string prints for a double, so 2500
    // compares as "2500"; the table must therefore keep to whole numbers.
    if (value.getKind() == IF_VALUE_REAL)
      text = std::to_string(static_cast<long long>(value.real()));
    else if (value.getKind() == IF_VALUE_INTEGER)
      text = std::to_string(value.integer());
    else if (value.getKind() == IF_VALUE_STRING)
      text = value.string();
    else if (const auto* reals = value.realVectorOrNull()) {
      // The opening bracket is written with the first element and a comma before each later one,
      // giving "[1,2,3]".
      for (std::size_t i = 0; i < reals->size(); ++i)
        text += (i ? "," : "[") + std::to_string(static_cast<int>((*reals)[i]));
      text += "]";
    } else if (const auto* strings = value.stringVectorOrNull()) {
      for (std::size_t i = 0; i < strings->size(); ++i)
        text += (i ? "," : "[") + std::string((*strings)[i]);
      text += "]";
    }
    EXPECT_EQ(text, c.value) << c.text;
  }
}

} // namespace
