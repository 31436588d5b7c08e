// Disciplines: registration by source, merge order with conflict warnings,
// tolerance texts and what nodes take from them.
#include "kernel/Discipline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Tests build rows in memory, register them with CKTregisterDisciplines and then check what a
// circuit finds, which warnings it collects and what its nodes take over. Registrations outlive a
// test, so tests use discipline names of their own and register their rows before creating the
// circuit. The row helper fills in the natures Voltage and Current unless told otherwise and
// leaves the remaining fields zero.
DisciplineRow row(const char* name, const char* source, const char* potTol, const char* flowTol,
                  const char* pot = "Voltage", const char* flow = "Current") {
  DisciplineRow r{};
  r.name = name;
  r.source = source;
  r.potentialAbsTol = potTol;
  r.flowAbsTol = flowTol;
  r.potentialNature = pot;
  r.flowNature = flow;
  return r;
}

// The registry is process-wide: other tests' disciplines warn too, so only
// the warnings that mention `about` count.
std::vector<YString> warningsOf(Circuit* c, const char* about) {
  std::vector<YString> all, out;
  CKTgetWarnings(c, &all);
  // The search minds letter case and matches anywhere in the text; passing the name with its
  // quotes, as in 'dRef', keeps longer names that contain it from matching.
  for (const YString& w : all)
    if (w.str().find(about) != std::string::npos)
      out.push_back(w);
  return out;
}

// The rows differ in the case of the name and natures, in source and in the spelling 1e-6 against
// 1.0e-6. None of these is a conflict: the tolerances are equal as numbers.
TEST(Discipline, EqualDefinitionsFromTwoFilesGiveNoWarning) {
  const DisciplineRow a[] = {row("dEqual", "fileA", "1e-6", "1e-12")};
  const DisciplineRow b[] = {row("DEQUAL", "fileB", "1.0e-6", "1e-12", "voltage", "CURRENT")};
  CKTregisterDisciplines(a, 1);
  CKTregisterDisciplines(b, 1);
  TestCircuit c;
  Discipline d;
  EXPECT_EQ(CKTfindDiscipline(c, "dequal", &d), OK);
  EXPECT_EQ(d.source, YString("fileB")) << "the later registration wins";
  EXPECT_TRUE(warningsOf(c, "dEqual").empty());
  EXPECT_EQ(CKTfindDiscipline(c, "dMissing", &d), E_NOTFOUND);
}

TEST(Discipline, OptionReferencesCompareAsTextAndConflict) {
  const DisciplineRow a[] = {row("dRef", "refA", "$abstol", "0")};
  const DisciplineRow b[] = {row("dRef", "refB", "$ABSTOL", "0")};
  CKTregisterDisciplines(a, 1);
  CKTregisterDisciplines(b, 1);
  TestCircuit c;
  // A nonzero value makes the last check tell: refB wins with $ABSTOL, and if that were read as
  // the option the result would be 3e-12 instead of 0.
  c->optionValues->abstol = 3e-12;
  Discipline d;
  ASSERT_EQ(CKTfindDiscipline(c, "dRef", &d), OK);
  EXPECT_EQ(warningsOf(c, "'dRef'"), std::vector<YString>{YString(
                               "Conflict with discipline 'dRef': definition from refB differs from definition at "
                               "refA. Using refB")});
  EXPECT_EQ(d.absTolerance(c, DisciplinePotential), 0.0) << "the capitalised reference is no option";
}

TEST(Discipline, ThirdFileWinsAndEachOlderDefinitionWarnsOnce) {
  const DisciplineRow a[] = {row("dThree", "s1", "1", "1")};
  const DisciplineRow b[] = {row("dThree", "s2", "2", "1")};
  const DisciplineRow k[] = {row("dThree", "s3", "3", "1")};
  CKTregisterDisciplines(a, 1);
  CKTregisterDisciplines(b, 1);
  CKTregisterDisciplines(k, 1);
  TestCircuit c;
  Discipline d;
  CKTfindDiscipline(c, "dthree", &d);
  EXPECT_EQ(d.potentialAbsTol, YString("3"));
  // The lookup is repeated on purpose: s3 wins over s1 and s2, which makes two warnings, and a
  // second lookup must not add more.
  CKTfindDiscipline(c, "dthree", &d);
  EXPECT_EQ(warningsOf(c, "'dThree'").size(), 2u);
}

// Within one source the earlier row wins, the reverse of the rule between sources, where the last
// one registered wins.
TEST(Discipline, RowsOfOneSourceKeepTheirOrder) {
  const DisciplineRow rows[] = {row("dOrder", "same", "1", "1"), row("dOrder", "same", "2", "1")};
  CKTregisterDisciplines(rows, 2);
  TestCircuit c;
  Discipline d;
  CKTfindDiscipline(c, "dOrder", &d);
  EXPECT_EQ(d.potentialAbsTol, YString("1")) << "the first row of a source comes first";
}

struct ToleranceCase {
  const char* text;
  double expected;
};

// A leading number counts and its unit is dropped, so 2.5V gives 2.5, while text without a number
// gives 0. The four options have different values, so a mix-up between them would show; $reltol is
// not among the references accepted and gives 0.
TEST(Discipline, ToleranceTexts) {
  TestCircuit c;
  c->optionValues->abstol = 1e-12;
  c->optionValues->vntol = 1e-6;
  c->optionValues->chgtol = 1e-14;
  c->optionValues->fluxtol = 1e-11;
  const ToleranceCase cases[] = {{"2.5V", 2.5},       {"volts", 0.0},      {"$abstol", 1e-12},
                                 {"$vntol", 1e-6},    {"$chgtol", 1e-14},  {"$fluxtol", 1e-11},
                                 {"$reltol", 0.0},    {"1e-3", 1e-3}};
  for (const ToleranceCase& k : cases)
    EXPECT_EQ(natureTolerance(YString(k.text), c), k.expected) << k.text;
}

TEST(Discipline, NodesTakeDisciplinesAndWarnOnConflicts) {
  // nElec2 shares its natures with nElec but not its tolerances, so it is compatible yet
  // distinguishable; nTherm differs in both natures.
  const DisciplineRow rows[] = {row("nElec", "nodes", "1e-7", "1e-13"),
                                row("nElec2", "nodes", "5e-7", "5e-13"),
                                row("nTherm", "nodes", "1e-4", "1e-3", "Temperature", "Power")};
  CKTregisterDisciplines(rows, 3);
  TestCircuit c;
  // Unlike nElec's 1e-7, so that absTol shows whether it came from the discipline or from the
  // option.
  c->optionValues->vntol = 1e-6;
  CKTnode* n = nullptr;
  CKTfindOrCreateNode(c, "n", "nElec", &n, NodeVisible);
  EXPECT_STREQ(n->rareFields().discipline, "nElec");
  EXPECT_EQ(n->absTol, 1e-7);
  EXPECT_FALSE(n->tolFromOptions);
  CKTnode* branch = nullptr;
  CKTfindOrCreateNodeOfKind(c, "b", "nElec", NodeBranch, &branch, NodeVisible);
  EXPECT_EQ(branch->absTol, 1e-13) << "branch currents take the flow side";

  // Node n exists already, so these requests return it and its first discipline stays: absTol
  // remains 1e-7, not the 5e-7 of nElec2.
  CKTfindOrCreateNode(c, "n", "nElec2", &n, NodeVisible); // same natures: silent
  CKTfindOrCreateNode(c, "n", "nTherm", &n, NodeVisible);
  CKTfindOrCreateNode(c, "n", "nWhat", &n, NodeVisible);
  CKTnode* m = nullptr;
  // Node m is new and has no discipline to fall back on, so the unknown name leaves it with vntol,
  // 1e-6, and tolFromOptions set.
  CKTfindOrCreateNode(c, "m", "nWhat", &m, NodeVisible);
  EXPECT_STREQ(n->rareFields().discipline, "nElec");
  EXPECT_EQ(n->absTol, 1e-7);
  EXPECT_EQ(m->absTol, 1e-6);
  EXPECT_TRUE(m->tolFromOptions);
  // The list is compared whole and in order of the requests, which also proves that nElec2 added
  // no warning.
  EXPECT_EQ(warningsOf(c, "node"),
            (std::vector<YString>{
                YString("Discipline conflict on node 'n'. Attempt to connect incompatible disciplines 'nElec' and "
                        "'nTherm'. Using 'nElec'"),
                YString("Discipline conflict on node 'n'. Attempt to connect unknown discipline 'nWhat'. Using "
                        "existing discipline 'nElec'"),
                YString("Unknown discipline 'nWhat' on node 'm'. Using default")}));
}

} // namespace
