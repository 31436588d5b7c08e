// Analysis lines: keywords, the forms and modes their parameters take, SWEEP
// specifications, their messages, the analysis card and .trace lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "reader/analysis/AnalysisLines.h"
#include "reader/analysis/AnalysisTable.h"
#include "reader/analysis/FuncDefinition.h"
#include "reader/line/NetlistLine.h"
#include "reader/tests/support/CircuitRecord.h"
#include "reader/tests/support/FakeAnalysisJobs.h"
#include "reader/tests/support/RecordingEntry.h"
#include "devices/AnalysisParamQuery.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"

namespace {

// What the sweep job answers: a swept parameter and the statistical flags.
struct SweepAnswers {
  const char* param = "";
  int monte = 0;
  int sens = 0;
  int wc = 0;
};
// Global because askSweep is a plain function with no room for test data; a test sets it before
// entering a card and resets it afterwards.
SweepAnswers sweepAnswers;

// The ids 1 to 4 are the ones askSweep switches on, so the table and the switch must change
// together.
constexpr IFparamInfo kSweepParms[] = {
    {"param", 1, IF_STRING | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"monte", 2, IF_INTEGER | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"sens", 3, IF_INTEGER | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"wc", 4, IF_INTEGER | IF_ASK, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
};

int askSweep(JOB*, int id, IFparamValue* value, int) {
  switch (id) {
  case 1:
    value->setString(sweepAnswers.param);
    break;
  case 2:
    value->setInteger(sweepAnswers.monte);
    break;
  case 3:
    value->setInteger(sweepAnswers.sens);
    break;
  // Takes id 4, and would also answer any other id with the wc flag.
  default:
    value->setInteger(sweepAnswers.wc);
  }
  return 0;
}

constexpr AnalysisDescriptor kAc = fakeDescriptor(DescriptorAC, "AC");
constexpr AnalysisDescriptor kDc = fakeDescriptor(DescriptorDC, "DC");
constexpr AnalysisDescriptor kOp = fakeDescriptor(DescriptorDCOP, "DCOP");
constexpr AnalysisDescriptor kTran = fakeDescriptor(DescriptorTran, "TRAN");
constexpr AnalysisDescriptor kTf = fakeDescriptor(DescriptorTF, "TF");
constexpr AnalysisDescriptor kNoise = fakeDescriptor(DescriptorNoise, "NOISE");
constexpr AnalysisDescriptor kSweep = fakeDescriptor(DescriptorSweep, "Sweep", 4, kSweepParms, askSweep);
// Not registered by the fixture, so that the first test sees .sens refused; the sensitivity test
// registers it itself.
constexpr AnalysisDescriptor kSens = fakeDescriptor(5, "SENS");

class AnalysisLines : public ::testing::Test {
protected:
  // The rows the line was read with, and its messages.
  std::string enter(const char* text) {
    // The log is shared by all calls in a test, so without this the rows of earlier lines would
    // show up in the result.
    log.clear();
    NetlistLine line(text);
    enterAnalysisLine(line, circ);
    std::string rows;
    // Each log entry loses its first four characters, and the rest are joined with "; ". A line
    // with a sweep therefore gives two parts, as in "tstop; monte". An entry shorter than four
    // characters would make substr throw.
    for (const std::string& call : log)
      rows += (rows.empty() ? "" : "; ") + call.substr(4);
    // Messages follow the rows after " | ", so a line refused before any row was read gives a
    // result that begins with that separator.
    return rows + (line.messages.isEmpty() ? "" : " | " + line.messages.str());
  }

  // The first number is the index under which the descriptor is registered; it has to differ among
  // the members here.
  AnalysisDescriptorRegistration ac{0, &kAc};
  AnalysisDescriptorRegistration dc{1, &kDc};
  AnalysisDescriptorRegistration op{2, &kOp};
  AnalysisDescriptorRegistration tran{3, &kTran};
  AnalysisDescriptorRegistration tf{4, &kTf};
  AnalysisDescriptorRegistration noise{5, &kNoise};
  AnalysisDescriptorRegistration sweep{6, &kSweep};
  CircuitRecord record;
  // Members are initialized in the order of declaration, so record must stay above circuit, and
  // both circuit and log above circ, which is built from them.
  Circuit* circuit = record.circuit;
  CallLog log;
  RecordingCirc circ{log, circuit};
};

TEST_F(AnalysisLines, FormsModesAndSweeps) {
  struct Case {
    const char* line;
    const char* result;
  };
  // The rows show which form was chosen, not the values. For example, one number after .tran
  // selects "tstop", while two select the four-name form. With a trailing bad word the rows read
  // before it are still expected, followed by the message: ".ac oct 10 1 1k bad" gives "oct" and
  // then the error. ".op" has neither rows nor messages, so its result is empty.
  const Case cases[] = {
      {".tran 1u", "tstop"},
      {".tran 1u uic", "tstop"},
      {".TRAN 1n 1u", "tstep,tstop,tstart,tmax"},
      {".tran(1n,1u)", "tstep,tstop,tstart,tmax"},
      {".tran 1n 1u SWEEP temp -40 125 5", "tstep,tstop,tstart,tmax; temp,lin"},
      {".tran 1u SWEEP monte 10", "tstop; monte"},
      {".tran 1n bad", "tstep,tstop,tstart,tmax | *** ERROR *** Bad syntax in .TRAN control - 'bad' unexpected"},
      {".tran 1n 1u SWEEP bad",
       "tstep,tstop,tstart,tmax; device,lin | *** ERROR *** Bad syntax in SWEEP specification - 'bad' unexpected"},
      {".ac dec 10 1 1meg", "dec"},
      {".ac 10 1 1meg", "lin"},
      {".ac param p 1 2", "param,lin"},
      {".ac oct 10 1 1k bad", "oct | *** ERROR *** Bad syntax in .AC control - 'bad' unexpected"},
      {".dc V1 0 5 0.1", "device,stp"},
      {".dc temp 0 100 10", "temp,stp"},
      {".dc model m p 0 1 0.1 bad", "model,param,stp | *** ERROR *** Bad syntax in .DC control - 'bad' unexpected"},
      {".noise V(out) Vin dec 10 1 1meg", "V,INSRC,lin"},
      {".noise V(out,ref) Vin dec 10 1 1meg", "V,VN,INSRC,lin"},
      {".noise freq 1 V out in", "freq,lin,V,VN,INSRC"},
      {".noise monte V out in", "monte,V,VN,INSRC"},
      {".noise out in bad", "freq,lin,V,VN,INSRC | *** ERROR *** Bad syntax in .NOISE control - 'bad' unexpected"},
      {".tf V(out) Vin", "V,INSRC"},
      {".tf V(out,ref) Vin", "V,VN,INSRC"},
      {".tf I(Vout) Vin", "I,INSRC"},
      {".tf V(out) Vin SWEEP temp 1", "V,INSRC; temp,lin"},
      {".tf freq 1 V out Vin", "freq,lin,V,VN,INSRC"},
      {".tf V out", "V,VN,INSRC,dec"},
      {".tf x", " | *** ERROR *** Bad syntax in .TF control"},
      {".tf V(out) Vin bad", "V,VN,INSRC | *** ERROR *** Bad syntax in .TF control - 'bad' unexpected"},
      {".op", ""},
      {".pz v(1)", " | *** ERROR *** Unknown analysis '.pz'"},
      {".sens V(out)", " | *** ERROR *** Sensitivity analysis is not supported by this version"},
      {"", " | *** ERROR *** Empty analysis line"},
  };
  // All lines go into the same circuit, so the jobs of earlier lines are still there when later
  // ones are read.
  for (const Case& c : cases)
    EXPECT_EQ(enter(c.line), c.result) << c.line;
  // The three lines after ".op" in the table only report errors and make no job, so the current
  // job must still be the operating point.
  JOB* job = nullptr;
  // Stops the test on failure, because job would still be null in the next check.
  ASSERT_TRUE(CKTcurrentJob(circuit, &job));
  EXPECT_STREQ(job->jobName, "DC operating point") << "the last job made";
}

TEST_F(AnalysisLines, SensitivityFormsWhereTheJobExists) {
  // Uses index 4, which the fixture has given to the .tf descriptor, so .tf lines do not belong in
  // this test.
  AnalysisDescriptorRegistration sens{4, &kSens};
  struct Case {
    const char* line;
    const char* result;
  };
  // Unlike .tran or .tf, this line takes no SWEEP: the word is reported as unexpected after the
  // "V,VN" row has been read.
  const Case cases[] = {
      {".sens V(out)", "V,VN"},
      {".sens I(Vx)", "I"},
      {".sens x y", " | *** ERROR *** .SENS control must specify either 'V' or 'I'"},
      {".sens V", " | *** ERROR *** Bad syntax in .SENS control"},
      {".sens V(out) SWEEP temp 1", "V,VN | *** ERROR *** Bad syntax in .SENS control - 'SWEEP' unexpected"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(enter(c.line), c.result) << c.line;
}

TEST_F(AnalysisLines, KeywordsOfAnalysisLines) {
  // The keyword is matched without regard to case and may end at a blank, a parenthesis, an equals
  // sign, a line break or the end of the text.
  for (const char* text : {".TRAN 1n 1u", ".tran(1n,1u)", ".Op", ".sens v(1)", ".tf=1", ".ac\n"})
    EXPECT_TRUE(isAnalysisLine(text)) << text;
  // A tab does not end the keyword, a longer word such as ".trans" does not match by its
  // beginning, and the dot has to be the very first character.
  for (const char* text : {".trans 1u", ".options", ".tran\t1u", ".pz v(1)", "R1 a b 1", "", "op", " .op", "*.op"})
    EXPECT_FALSE(isAnalysisLine(text)) << text;
}

TEST_F(AnalysisLines, CardGivesSweptParametersAndStatisticalFlags) {
  struct Case {
    SweepAnswers answers;
    bool found;
    bool monte;
    bool sens;
  };
  // The card text is the same for each row; only the answers of the sweep job differ. Either wc or
  // sens alone must raise the single sens flag, and a monte count such as 3 becomes a plain true.
  const Case cases[] = {
      {{"rload", 0, 0, 0}, true, false, false},
      {{"", 3, 0, 0}, false, true, false},
      {{"", 0, 0, 1}, false, false, true},
      {{"", 0, 1, 0}, false, false, true},
  };
  for (const Case& c : cases) {
    // Must come before the card is entered, since askSweep reads the global while the card is
    // being handled.
    sweepAnswers = c.answers;
    NetlistLine card(".tran 1n 1u SWEEP param rload 1 2");
    std::list<YString> names;
    bool monte = false;
    bool sens = false;
    EXPECT_EQ(enterAnalysisCard(card, circ, names, monte, sens), c.found);
    EXPECT_EQ(monte, c.monte);
    EXPECT_EQ(sens, c.sens);
    // The list is new in each round, so its size counts only the names this card added.
    EXPECT_EQ(names.size(), c.found ? 1u : 0u);
  }
  // Restores the defaults, so that later tests do not inherit the last row's answers.
  sweepAnswers = SweepAnswers{};
  // An unknown keyword gives no swept parameter, so the result is false.
  NetlistLine bad(".nothing");
  std::list<YString> names;
  bool monte = false;
  bool sens = false;
  EXPECT_FALSE(enterAnalysisCard(bad, circ, names, monte, sens));
}

TEST_F(AnalysisLines, AnalysisAndOptionTextsFromOutsideTheNetlist) {
  std::list<YString> names;
  // The option text is not an analysis line; it is handed back through the list for the caller to
  // deal with, while the .tran line is entered directly.
  EXPECT_TRUE(enterAnalysisLines({".tran 1u", ".options reltol=1m"}, circ, &names));
  EXPECT_EQ(names, (std::list<YString>{".options reltol=1m"}));
  // An unknown analysis and a device line must both make the call fail, here with no list to
  // receive option texts.
  EXPECT_FALSE(enterAnalysisLines({".pz 1"}, circ, nullptr));
  EXPECT_FALSE(enterAnalysisLines({"R1 a b 1"}, circ, nullptr));
}

TEST(FuncDefinitionText, FormsAndFaults) {
  struct Case {
    const char* text;
    int status;
    const char* name;
    const char* arguments;
    const char* body;
  };
  // Braces and the equals sign are optional, and the argument text keeps its inner blanks, as in
  // "a, b". Faulty texts still return what was split off: without the closing parenthesis, "f(x
  // {x}" leaves "x {x}" as arguments and no body. A brace on only one side of the body gives the
  // bad-body status, yet the body comes back without it.
  const Case cases[] = {
      {"f(x) x*2", funcDefinitionGood, "f", "x", "x*2"},
      {" f(x) {x*2}", funcDefinitionGood, "f", "x", "x*2"},
      {"g (a, b) = {a+b}", funcDefinitionGood, "g", "a, b", "a+b"},
      {"k {3}", funcDefinitionGood, "k", "", "3"},
      {"f(x {x}", funcDefinitionBadArguments, "f", "x {x}", ""},
      {"f(x) {x*2", funcDefinitionBadBody, "f", "x", "x*2"},
      {"f(x) x*2}", funcDefinitionBadBody, "f", "x", "x*2"},
      {"f(x)", funcDefinitionBadBody, "f", "x", ""},
  };
  for (const Case& c : cases) {
    YString name, arguments, body;
    bool hasArguments = false;
    EXPECT_EQ(parseFuncDefinition(c.text, name, arguments, body, hasArguments), c.status) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(arguments, c.arguments) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

} // namespace
