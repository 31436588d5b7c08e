// Tests of the list-file reports: the options box, the device parameter
// report in its modes and block layouts, and the operating-point report.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kernel/CircuitJobs.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/job/DoJob.h"
#include "analysis/reports/OpReport.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/RunReports.h"
#include "analysis/reports/RunStatistics.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/RecordingRunControl.h"
#include "kernel/device/ParameterExpression.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

namespace {

// A device with two instance parameters, an instance output, two model
// parameters and a model output. An instance named "qfail" cannot answer "w".
struct QInstance {
  // The generic part comes first so that a DEVinstance pointer can be cast to QInstance and back.
  // This also needs instSize in QDevice to be the size of the whole struct, or w, l and vgs would
  // lie beyond the allocated block.
  DEVinstance gen;
  double w, l, vgs;
};
// Laid out like QInstance, with the generic part first. The size passed to DEVmodel::create must
// cover the whole struct, because the fixture and qModAsk reach the numbers by a cast.
struct QModel {
  DEVmodel gen;
  double vto, kp, gm;
};

// Instance and model ids are numbered separately and overlap: 1 is w for an instance and vto for a
// model. An id therefore has a meaning only together with its table or ask function.
enum : int { kW = 1, kL = 2, kVgs = 3, kVto = 1, kKp = 2, kGm = 3 };

// IF_SET separates the two kinds of report. The settable w and l belong to the parameter report,
// while vgs, which can only be asked for, belongs to the operating-point tables.
const IFparamInfo kQInstanceParams[] = {
    {"w", kW, IF_REAL | IF_ASK | IF_SET, "PT_METER", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"l", kL, IF_REAL | IF_ASK | IF_SET, "PT_METER", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"vgs", kVgs, IF_REAL | IF_ASK, "PT_VOLT", IFparamDefault::ofReal(0), -1, 0, 0, ""},
};
// The same split as for the instances: vto and kp can be set, and gm is an output. vto stands
// before kp here, but the parameter report is expected to print kp first.
const IFparamInfo kQModelParams[] = {
    {"vto", kVto, IF_REAL | IF_ASK | IF_SET, "PT_VOLT", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"kp", kKp, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"gm", kGm, IF_REAL | IF_ASK, "PT_SIEMEN", IFparamDefault::ofReal(0), -1, 0, 0, ""},
};

// Answers from the numbers the fixture stored in the instance, so a test can predict each printed
// text. An unknown id gives E_BADPARM and leaves the value untouched.
int qAsk(Circuit*, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const QInstance& q = *reinterpret_cast<QInstance*>(instance);
  // One instance is singled out by name, and for w alone, so that a single column of a report has
  // an unanswered value while its l still prints.
  if (id == kW && std::string(instance->name) == "qfail")
    return E_BADPARM;
  switch (id) {
  case kW:
    value->setReal(q.w);
    return OK;
  case kL:
    value->setReal(q.l);
    return OK;
  case kVgs:
    value->setReal(q.vgs);
    return OK;
  default:
    return E_BADPARM;
  }
}

// The model counterpart of qAsk. It has no failure by name, so each id in kQModelParams gets an
// answer.
int qModAsk(Circuit*, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  const QModel& q = *reinterpret_cast<QModel*>(model);
  switch (id) {
  case kVto:
    value->setReal(q.vto);
    return OK;
  case kKp:
    value->setReal(q.kp);
    return OK;
  case kGm:
    value->setReal(q.gm);
    return OK;
  default:
    return E_BADPARM;
  }
}

// Ties the tables, sizes and ask functions together under the type name that findDevice looks up.
// The two parameter counts must be kept equal to the lengths of their tables when a row is added
// or removed.
struct QDevice : SPICEdev {
  QDevice() {
    name = "QDEV";
    description = "QDEV";
    terms = 2;
    termNames = kFixTerms;
    numInstanceParms = 3;
    instanceParms = kQInstanceParams;
    numModelParms = 3;
    modelParms = kQModelParams;
    instSize = sizeof(QInstance);
    modelSize = sizeof(QModel);
    DEVask = qAsk;
    DEVmodAsk = qModAsk;
  }
};

// A circuit with the one device type QDEV, filled directly by the tests and not from a netlist.
// Nothing is solved: the reports print what model() and instance() stored.
struct ReportCircuit {
  ReportCircuit() {
    database.addDevice(&device);
    CKTcreateCircuit(&circuit, &database, YString("report test"), nullptr, 0);
    type = database.findDevice("QDEV");
  }
  // The circuit is deleted in the destructor body, while the database and the device it was
  // created with still exist as members.
  ~ReportCircuit() { CKTdeleteCircuit(circuit); }

  // Puts the new model at the head of its type's list, so models made later stand before earlier
  // ones. kp and gm are the same for all models; the expected texts "20u" and "1m" come from them.
  DEVmodel* model(const char* name, double vto) {
    DEVmodel* m = DEVmodel::create(circuit, type, CKTinternName(circuit, name), sizeof(QModel));
    m->next = circuit->modelLists[type];
    circuit->modelLists[type] = m;
    reinterpret_cast<QModel*>(m)->vto = vto;
    reinterpret_cast<QModel*>(m)->kp = 2e-5;
    reinterpret_cast<QModel*>(m)->gm = 1e-3;
    return m;
  }
  // Creates the instance through the kernel and then fills in its numbers. l and vgs are fixed,
  // and a test that needs another vgs writes it through the returned pointer.
  DEVinstance* instance(DEVmodel* m, const char* name, double w) {
    DEVinstance* i = nullptr;
    CKTcreateInstance(circuit, m, &i, name, false);
    QInstance& q = *reinterpret_cast<QInstance*>(i);
    q.w = w;
    q.l = 1e-6;
    q.vgs = 0.5;
    return i;
  }
  // Marks instance parameter `id` as given by an expression.
  void expression(DEVinstance* i, int id) {
    ExtOwned<ExpressionParamList>& params = i->ext->ensureRare().expressionParams;
    // The list is made at the first expression of an instance and given a deleter of its own.
    // Further calls for the same instance add to the existing list, as the test that marks both kL
    // and 9 on q1 needs.
    if (!params)
      params.assign(new ExpressionParamList(ExpressionOwner::Instance), [](ExpressionParamList* l) { delete l; });
    // The id is stored without a check against the device's table, which lets a test add one that
    // names no parameter.
    params.object->put(
        YRef<ParameterExpression>(new ParameterExpression("{w0*2}", id, -1, 0, i->model, i)));
  }
  // Runs one report writer on a temporary file and returns all it wrote as a string, so that tests
  // can compare whole reports. An empty report gives an empty string.
  std::string report(void (*write)(Circuit*, std::FILE*)) {
    std::FILE* file = std::tmpfile();
    write(circuit, file);
    // Moving the position is required between writing and reading the same stream; it also takes
    // the reading back to the start.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
      text.append(buffer, n);
    std::fclose(file);
    return text;
  }
  OptionBlock& options() { return *circuit->optionValues; }

  QDevice device;
  DeviceDatabaseImp database;
  Circuit* circuit = nullptr;
  int type = -1;
};

std::string edge() { return std::string(80, '*') + "\n"; }
std::string side() { return "*" + std::string(78, ' ') + "*\n"; }
// The box is 80 characters wide with 78 between the stars. An odd remainder puts the extra blank
// on the right: "Device parameters" has 17 characters, so 61 blanks split into 30 and 31. The text
// must not exceed 78 characters, since the subtraction is unsigned.
std::string centred(const std::string& text) {
  const std::size_t left = (78 - text.size()) / 2;
  return "*" + std::string(left, ' ') + text + std::string(78 - left - text.size(), ' ') + "*\n";
}
std::string boxed(const std::string& text) { return edge() + side() + centred(text) + side() + edge(); }
// Fills up to the width but never cuts: a longer text comes back unchanged. An expected name
// longer than its column must therefore be split by hand.
std::string padded(std::string text, std::size_t width, char fill = ' ') {
  text.resize(std::max(text.size(), width), fill);
  return text;
}
// Label cells are 13 wide, the same as a value cell of 12 and its separating blank, so names and
// values line up in columns.
std::string dotted(const std::string& text) { return padded(text, 13, '.'); }

} // namespace

TEST(RunReports, OptionsBox) {
  ReportCircuit r;
  // The temperature is held in kelvin and printed in degrees Celsius: 300.15 - 273.15 gives the
  // expected "27C".
  r.circuit->temperature = 300.15;
  // The name is asked of the circuit's own solver, so the expected text does not depend on which
  // solver is in use.
  const std::string solver = r.circuit->solver->getName(r.circuit->matrix);
  EXPECT_EQ(r.report(CKTwriteOptionsBox), boxed("Simulation Options") + padded("RELTOL", 26) + "0.001\n" +
                                               padded("ABSTOL", 26) + "1e-12\n" + padded("VNTOL", 26) + "1e-06\n" +
                                               padded("POINTTOL", 26) + "0.001\n" + padded("TEMPERATURE", 26) +
                                               "27C\n" + padded("GMIN", 26) + "1e-12\n" +
                                               padded("Matrix Solver", 26) + solver + "\n\n\n");
  r.options().nomod = 1;
  EXPECT_EQ(r.report(CKTwriteOptionsBox), "");
}

// "full" lists every parameter of every model and instance, five to a block
// with the default width and digits; an unanswered value shows "???"; long
// names continue on further label rows.
TEST(RunReports, FullParameterReport) {
  ReportCircuit r;
  // Upper case on purpose: other tests write "full", and both spellings must select the same mode.
  r.options().paramLog = "FULL";
  DEVmodel* nmos = r.model("nmos", 0.7);
  for (const char* name : {"q6", "q5", "q4", "q3", "qfail", "q1_with_a_long_name"})
    r.instance(nmos, name, 1e-5);
  const std::string text = r.report(CKTwriteParameterReport);
  // gm is absent because it cannot be set. The values carry scale suffixes: 2e-5 prints as "20u"
  // and 0.7 as "700m".
  const std::string modelBlock = "Model parameters for devices of type QDEV\n"
                                 "=========================================\n" +
                                 dotted("Model:") + dotted("nmos") + "\n\n" + padded("kp", 12) + " " +
                                 padded("20u", 12) + " \n" + padded("vto", 12) + " " + padded("700m", 12) +
                                 " \n\n";
  const std::string instanceHeading = "Instance parameters for devices of type QDEV\n"
                                      "============================================\n";
  // Sorted by name ignoring case: q1_with_a_long_name, q3, q4, q5, q6 | qfail.
  const std::string firstBlock = dotted("Instance:") + "q1_with_a_lon" + dotted("q3") + dotted("q4") + dotted("q5") +
                                 dotted("q6") + "\n" + std::string(13, ' ') + dotted("g_name") + std::string(52, ' ') +
                                 "\n" + dotted("Using model:") + dotted("nmos") + dotted("nmos") + dotted("nmos") +
                                 dotted("nmos") + dotted("nmos") + "\n\n";
  // The 19 characters of the long name split into "q1_with_a_lon" (13) and "g_name" on the next
  // label row. That row begins with 13 blanks under "Instance:" and ends with 52, which is four
  // empty columns of 13.
  EXPECT_NE(text.find(boxed("Device parameters") + modelBlock + "\n\n" + instanceHeading + firstBlock),
            std::string::npos)
      << text;
  // Six instances at five to a block leave qfail, the last by name, alone in the second block,
  // outside the text compared above.
  EXPECT_NE(text.find("qfail"), std::string::npos);
  EXPECT_NE(text.find("???          "), std::string::npos);
  // The ask-only quantities are not part of the parameter report.
  EXPECT_EQ(text.find("vgs"), std::string::npos);
  EXPECT_NE(text.find(boxed("Parameter Values")), std::string::npos);
}

TEST(RunReports, ParameterReportModes) {
  ReportCircuit r;
  DEVmodel* nmos = r.model("nmos", 0.7);
  DEVinstance* plain = r.instance(nmos, "q1", 1e-5);
  DEVinstance* withExpression = r.instance(nmos, "q2", 2e-5);
  // Of the two instances only q2 gets an expression, and only for w, so the checks below can tell
  // a wrongly listed instance from a wrongly listed parameter.
  r.expression(withExpression, kW);
  (void)plain;
  for (const char* none : {"none", "NONE"}) {
    r.options().paramLog = none;
    EXPECT_EQ(r.report(CKTwriteParameterReport), "");
  }
  // "given" (and any other word): instances with expression-valued
  // parameters only, and only those parameters.
  for (const char* given : {"given", "anything"}) {
    r.options().paramLog = given;
    const std::string text = r.report(CKTwriteParameterReport);
    EXPECT_NE(text.find("Instance parameters for devices of type QDEV"), std::string::npos) << given;
    EXPECT_NE(text.find("q2"), std::string::npos);
    EXPECT_EQ(text.find("q1"), std::string::npos);
    // The leading line break ties the match to the start of a row, so a letter w or l inside
    // another word does not count.
    EXPECT_NE(text.find("\nw   "), std::string::npos);
    EXPECT_EQ(text.find("\nl   "), std::string::npos);
    EXPECT_EQ(text.find("Model parameters"), std::string::npos); // no model parameter was given
  }
  r.options().paramLog = "brief";
  EXPECT_EQ(r.report(CKTwriteParameterReport).find("q1"), std::string::npos);
}

// The block width follows "width" and "numdgt": 2 columns at least, 15 at most.
TEST(RunReports, BlockWidthLimits) {
  struct Case {
    int width, digits;
    std::size_t perBlock;
  } cases[] = {{80, 13, 5}, {80, 40, 2}, {1000, 10, 15}};
  for (const Case& k : cases) {
    ReportCircuit r;
    r.options().paramLog = "full";
    r.options().width = k.width;
    r.options().numdgt = k.digits;
    DEVmodel* nmos = r.model("nmos", 0.7);
    // The names run from q10 to q29, and there are enough of them to fill more than one block even
    // at the upper limit of 15.
    for (int i = 0; i < 20; ++i)
      r.instance(nmos, ("q" + std::to_string(i + 10)).c_str(), 1e-5);
    const std::string text = r.report(CKTwriteParameterReport);
    std::size_t blocks = 0;
    // Counts the label that opens each block of instances. The colon keeps the section heading
    // "Instance parameters for devices" out of the count.
    for (std::size_t at = text.find("Instance:"); at != std::string::npos; at = text.find("Instance:", at + 1))
      ++blocks;
    // Rounds the division up, since a partly filled block counts too: 20 instances make 4 blocks
    // of 5, 10 blocks of 2, or 2 blocks of 15.
    EXPECT_EQ(blocks, (20 + k.perBlock - 1) / k.perBlock) << k.width << " " << k.digits;
  }
}

TEST(RunReports, ProtectedModelsAreNotListed) {
  ReportCircuit r;
  r.options().paramLog = "full";
  DEVmodel* hidden = r.model("hidden", 0.7);
  hidden->ext->isProtected = 1;
  // Checked before the second model exists: with a protected model alone even the heading is
  // missing, whereas the copy added next brings the heading back.
  EXPECT_EQ(r.report(CKTwriteParameterReport).find("Model parameters"), std::string::npos);
  DEVmodel* copy = r.model("copy", 0.7);
  copy->ext->flag = 1; // a statistical copy: the heading, but no row
  const std::string text = r.report(CKTwriteParameterReport);
  EXPECT_NE(text.find("Model parameters"), std::string::npos);
  EXPECT_EQ(text.find("copy"), std::string::npos);
}

TEST(RunReports, ParameterExpressionsOfTheCircuit) {
  ReportCircuit r;
  CKTdefineParam(r.circuit, "w0", 1e-6); // a constant: no defining expression
  INPparseTree* tree = nullptr;
  ExprMessageList messages;
  INPparseTree::create(r.circuit, "w0*2", &tree, messages, ParseTreeOptions());
  ASSERT_NE(tree, nullptr);
  // The line number expected in the first row, 12, comes from the part of "deck.cir,12" after the
  // comma. The expressions stored on the model and the instance carry no line and are listed with
  // -1.
  ASSERT_EQ(CKTdefineParameter(r.circuit, tree, "wide", "w0*2", "deck.cir,12", false, false), 0);
  DEVmodel* m = r.model("nch", 0.7);
  DEVstoreModelExpression(m, "{vt0}", kVto, -1, 0);
  DEVinstance* q1 = r.instance(m, "q1", 1e-6);
  r.expression(q1, kL);
  // The unknown id still takes a place in the list, as the last expected row with empty texts and
  // line -1. q2, which has no expressions, adds no row.
  r.expression(q1, 9); // no such parameter
  r.instance(m, "q2", 2e-6);

  YVector<ParamExpressionInfo> list;
  CKTgetParameterExpressions(r.circuit, list);
  struct Row {
    const char* name;
    const char* expression;
    int line;
  };
  // The swept parameter's tree is printed as optimised: constant factor first.
  const Row expected[] = {
      {"$param.wide", "2*(w0)", 12}, {"nch.vto", "{vt0}", -1}, {"nch.q1.l", "{w0*2}", -1}, {"", "", -1}};
  // Stops the test on a different length, because the loop below indexes the expected rows by the
  // length of the list.
  ASSERT_EQ(list.size(), std::size(expected));
  for (std::size_t k = 0; k < list.size(); ++k) {
    EXPECT_STREQ(list[k].name.c_str(), expected[k].name) << k;
    EXPECT_STREQ(list[k].expression.c_str(), expected[k].expression) << k;
    EXPECT_EQ(list[k].line, expected[k].line) << k;
  }
  YVector<ParamExpressionInfo> none;
  CKTgetParameterExpressions(nullptr, none);
  EXPECT_TRUE(none.empty());
}

TEST(RunReports, OperatingPointDeviceTables) {
  ReportCircuit r;
  DEVmodel* nmos = r.model("nmos", 0.7);
  r.instance(nmos, "q1", 1e-5);
  // The whole text is compared, which also shows that the settable w, l, vto and kp stay out of
  // these tables. The stored 0.5 and 1e-3 appear as "500m" and "1m".
  EXPECT_EQ(r.report(CKTwriteOpDeviceTables),
            "Operating point for devices of type QDEV\n========================================\n" +
                dotted("Instance:") + dotted("q1") + "\n" + dotted("Using model:") + dotted("nmos") + "\n\n" +
                padded("vgs", 12) + " " + padded("500m", 12) + " \n\n" + dotted("Model:") + dotted("nmos") +
                "\n\n" + padded("gm", 12) + " " + padded("1m", 12) + " \n\n");
}

// A value's text is kept from one item to the next and from one block of
// five to the next: each item shows its own value's text, a zero and a
// negative zero (equal values of other bits) included.
TEST(RunReports, DeviceTableValuesAcrossBlocks) {
  struct ValueCase {
    std::vector<double> vgs;
    std::vector<const char*> texts;
  };
  // Seven values make a block of five and a block of two. The cases cover a text repeated within a
  // block, an early value that returns in the second block, and a change at the very last item
  // after six equal ones.
  const ValueCase cases[] = {
      {{0.5, 0.5, 1.5, 1.5, 2.0, 2.0, 0.5}, {"500m", "500m", "1.5", "1.5", "2", "2", "500m"}},
      {{1.0, 2.0, 1.0, 2.0, 0.0, -0.0, 0.0}, {"1", "2", "1", "2", "0", "-0", "0"}},
      {{3e-3, 3e-3, 3e-3, 3e-3, 3e-3, 3e-3, 3e-6}, {"3m", "3m", "3m", "3m", "3m", "3m", "3u"}},
  };
  for (const ValueCase& k : cases) {
    ReportCircuit r;
    DEVmodel* nmos = r.model("nmos", 0.7);
    // Single-digit names q1 to q7 sort in the order of creation, so column i shows k.vgs[i].
    for (std::size_t i = 0; i < k.vgs.size(); ++i)
      reinterpret_cast<QInstance*>(r.instance(nmos, ("q" + std::to_string(i + 1)).c_str(), 1e-5))->vgs = k.vgs[i];
    const std::string text = r.report(CKTwriteOpDeviceTables);
    for (std::size_t first = 0; first < k.texts.size(); first += 5) {
      std::string row = padded("vgs", 12) + " ";
      for (std::size_t i = first; i < std::min(first + 5, k.texts.size()); ++i)
        row += padded(k.texts[i], 12) + " ";
      // The line breaks on both sides make this a match of the entire row, so the short second
      // block must end after its two values without filler for the unused columns.
      EXPECT_NE(text.find("\n" + row + "\n"), std::string::npos) << row;
    }
  }
}

// The tables list instances by name with letter case ignored, a name before
// any longer one it begins, whatever order the netlist gave.
TEST(RunReports, DeviceTablesListInstancesByNameIgnoringCase) {
  struct OrderCase {
    std::vector<const char*> given;
    std::vector<const char*> listed;
  };
  // The second case fixes which way case is ignored. '_' lies between the upper and lower case
  // letters, so comparing in lower case puts "Q_" before "qa", while comparing in upper case would
  // reverse them.
  const OrderCase cases[] = {
      {{"qb", "QA", "q"}, {"q", "QA", "qb"}},
      {{"Q_", "qa"}, {"Q_", "qa"}},       // '_' comes before 'a' but after 'A'
      {{"qa_2", "QA", "q"}, {"q", "QA", "qa_2"}},
      {{"Q10", "q1", "q2"}, {"q1", "Q10", "q2"}},
      // Names alike in their first eight bytes are ordered by the bytes after them.
      {{"QLONGNAME_a", "qlongnam", "qlongname_B"}, {"qlongnam", "QLONGNAME_a", "qlongname_B"}},
      {{"q1234567a", "Q1234567_", "q1234567A0"}, {"Q1234567_", "q1234567a", "q1234567A0"}},
  };
  for (const OrderCase& k : cases) {
    ReportCircuit r;
    DEVmodel* nmos = r.model("nmos", 0.7);
    for (const char* name : k.given)
      r.instance(nmos, name, 1e-5);
    // Three names of at most 13 characters fit in one block and need no second label row, so the
    // complete order can be read from a single line.
    std::string row = dotted("Instance:");
    for (const char* name : k.listed)
      row += dotted(name);
    EXPECT_NE(r.report(CKTwriteOpDeviceTables).find(row + "\n"), std::string::npos) << k.listed.front();
  }
}

// The operating-point job writes its report to the list file, with the step
// line only in a multi-step run; the file of "opInfoFile" keeps every
// report of the job.
TEST(RunReports, OperatingPointReport) {
  RecordingRunControl control;
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 10.0);
  // The resistors are given as conductances: 1e-3 is 1 kΩ and 1/3000 is 3 kΩ. From 10 V that gives
  // 7.5 V at mid and 10 V / 4 kΩ = 2.5 mA, reported with a minus sign as the branch current of v1.
  c.add("R", "r1", {"in", "mid"}, 1e-3);
  c.add("R", "r2", {"mid", "0"}, 1.0 / 3000);
  JOB* job = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorDCOP, "Operating point", &job, ".op"), OK);
  RunContext context;
  context.listFile = std::tmpfile();
  c.options().nomod = 1; // no options box in front of the report
  ASSERT_EQ(doJob(c, true, &context, nullptr, nullptr), OK);
  std::rewind(context.listFile);
  // The buffer is larger than the expected report and is then cut to the number of characters
  // read, so surplus output would show up in the comparison.
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), context.listFile));
  // Comparing the full text also proves that this single run has no step line. The last section
  // consists of its heading alone, as these devices have no values to list.
  EXPECT_EQ(text, "\f\n" + edge() + side() + centred("DC OPERATING POINT RESULTS") + side() +
                      centred("Analysis card: \".op\"") + side() + edge() +
                      "\nNODE VOLTAGES AND BRANCH CURRENTS\n=================================\n\n" +
                      padded("in", 30) + "10\n" + padded("mid", 30) + "7.5\n" + padded("v1#branch", 30) + "-2.5m\n" +
                      "\f\nDEVICE OPERATING POINT VALUES\n=============================\n\n");
}

TEST(RunReports, OperatingPointReportFile) {
  RecordingRunControl control;
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 10.0);
  c.add("R", "r1", {"in", "0"}, 1e-3);
  const std::string path = testing::TempDir() + "op_report.txt";
  c.options().opInfoFile = path.c_str();
  ASSERT_EQ(setupCircuit(c), OK);
  // No job is run here; the circuit is only set up, and a solution entry is filled in by hand for
  // the reports to print.
  c->solution[1] = 10.0;
  // Two reports of one job end up in the file one after the other.
  ASSERT_EQ(CKTwriteOpInfo(c, nullptr, "Run 1", true), OK);
  ASSERT_EQ(CKTwriteOpInfo(c, nullptr, "Run 2", true), OK);
  runLocalDataPhase(c, c->currentJob, 3, nullptr);
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::string text(8192, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  // Finding both step lines shows that the second report was added after the first and did not
  // replace it.
  EXPECT_NE(text.find(centred("Step: Run 1")), std::string::npos);
  EXPECT_NE(text.find(centred("Step: Run 2")), std::string::npos);
  EXPECT_NE(text.find(centred("Title: engine test")), std::string::npos);

  // A report file in a missing folder costs only the report.
  const std::string missing = testing::TempDir() + "no_such_folder/op.txt";
  c.options().opInfoFile = missing.c_str();
  // The failure to open the file must not become a failure of the analysis, so the call still
  // returns OK and the problem goes to the circuit's error list.
  EXPECT_EQ(CKTwriteOpInfo(c, nullptr, "", true), OK);
  const std::vector<std::string> errors = errorTexts(c);
  // Exactly one message also means that the two successful reports above left none. The check must
  // stop the test, because the next line reads the first entry.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no_such_folder/op.txt"), std::string::npos);
}
