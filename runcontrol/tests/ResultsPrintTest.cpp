// The results printed into the list file: which analyses print, the table
// of requested vectors at even steps of a transient, and the values that
// cannot be evaluated.
#include <fstream>
#include <sstream>

#include "runcontrol/ResultsPrint.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "platform/results/ResultStore.h"

namespace {

using ResultsPrint = RunFixture;

// Covers both halves of printing: building a request from a simulation that has run, and writing a
// request's table to a file. The first test runs small netlists and looks only at the request's
// fields. The others run no netlist; they fill a request by hand, pass it to printResults and
// check its return value or the text it wrote. The requests are built on the simulation that
// getCurrentSimulation returns.
TEST_F(ResultsPrint, RequestFollowsTheJob) {
  struct Case {
    const char* analysis;
    bool withValues;
    int mode;
  } cases[] = {
      {".op", true, PrintSimulationResults::Nothing}, // an operating point prints no table
      {".tran 0.1m 1m", false, PrintSimulationResults::Nothing},
      {".tran 0.1m 1m", true, PrintSimulationResults::Tabulated},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(requestFor("job", std::string("rc\nV1 in 0 1\nR1 in out 1k\nC1 out 0 1u\n") + c.analysis + "\n")),
              0);
    Simulation& simulation = *getCurrentSimulation();
    // Added after the run but before the spec is taken, so the two transient cases differ only in
    // whether a value is asked for.
    if (c.withValues)
      simulation.circuitDescription()->addPrintValue("V(out)", 0, "V(out)");
    ResultsPrintSpec spec;
    ASSERT_TRUE(getResultsPrintSpec(simulation, spec));
    const PrintSimulationResults request(spec, "list.out", simulation);
    EXPECT_EQ(request.mode, c.mode) << c.analysis;
    EXPECT_EQ(request.analysisCard, YString(c.analysis));
    if (c.mode == PrintSimulationResults::Tabulated) {
      EXPECT_TRUE(request.interpolate);
      EXPECT_DOUBLE_EQ(request.interval, 1e-4) << "the transient's step";
      // 1 ms in steps of 0.1 ms gives 10, the number of steps; counting both ends would give 11.
      EXPECT_EQ(request.pointCount, 10);
      EXPECT_EQ(request.printValues.size(), 1u);
    }
    // Called by hand so that the next case starts from a cleared fixture. The framework calls it
    // once more after the body, so it has to stand being repeated.
    TearDown();
  }
}

TEST_F(ResultsPrint, TableAtEvenStepsWithUnknownValuesNamed) {
  YString group;
  vec_MakeGroup("t", "tran", &group, 1, AnalysisInfo());
  int index = -1;
  // Time is made first and "out" second; the append calls below address them as 0 and 1 in this
  // order.
  vec_MakeVector(group, "Time", 4, false, kVecOwnReference, false, &index);
  vec_MakeVector(group, "out", 2, false, 0, false, &index);
  // Uneven on purpose: the row at 0.5 lies between 0.3 and 1.0, so its value 3 + 7 * 0.2 / 0.7 = 5
  // has to be interpolated.
  const double time[] = {0.0, 0.3, 1.0, 2.0};
  const double out[] = {0.0, 3.0, 10.0, 20.0}; // 10 t, linear between the points
  vec_AppendValues(group, 0, time, 4);
  vec_AppendValues(group, 1, out, 4);

  ResultsPrintSpec spec;
  spec.groupName = group;
  spec.jobKind = 4;
  PrintSimulationResults request(spec, YString(files.path("print.out")), *getCurrentSimulation());
  request.mode = PrintSimulationResults::Tabulated;
  request.analysisCard = ".tran 0.5 2";
  request.interpolate = true;
  request.interval = 0.5;
  request.digits = 4;
  request.printValues = {{"bad", 0, "V(nothing)"}, {"V(out)", 0, "V(out)"}};
  printResults(request);
  std::ifstream file(files.path("print.out"));
  std::stringstream text;
  text << file.rdbuf();
  const std::string list = text.str();
  EXPECT_EQ(list.substr(0, 2), "\f\n");
  EXPECT_NE(list.find("Tabulated Vectors"), std::string::npos);
  EXPECT_NE(list.find("Analysis card: \".tran 0.5 2\""), std::string::npos);
  EXPECT_NE(list.find("Cannot evaluate V(nothing)\n"), std::string::npos);
  std::istringstream table(list.substr(list.find("Time")));
  std::string line, first, second;
  std::getline(table, line);
  EXPECT_EQ(line.find("bad"), std::string::npos);
  EXPECT_NE(line.find("V(out)"), std::string::npos);
  std::vector<std::pair<double, double>> rows;
  double x = 0.0, y = 0.0;
  // Stops at the first text that isn't a pair of numbers, so whatever follows the table is left
  // out.
  while (table >> x >> y)
    rows.emplace_back(x, y);
  const std::vector<std::pair<double, double>> expected = {{0, 0}, {0.5, 5}, {1, 10}, {1.5, 15}, {2, 20}};
  EXPECT_EQ(rows, expected);
}

// A list file that cannot be opened is a failure, not a silent loss; a
// request with nothing to print succeeds without touching it.
TEST_F(ResultsPrint, UnwritableListFileIsAFailure) {
  ResultsPrintSpec spec;
  PrintSimulationResults request(spec, YString(files.path("no-such-folder/list.out")), *getCurrentSimulation());
  EXPECT_TRUE(printResults(request));
  request.mode = PrintSimulationResults::Tabulated;
  EXPECT_FALSE(printResults(request));
}

TEST_F(ResultsPrint, BoxFitsTheAnalysisCard) {
  const struct {
    std::size_t headerLength;
    std::size_t width;
  } cases[] = {{72, 80}, {73, 80}, {74, 81}};
  // The box is 80 wide until the header plus 7 exceeds that: 73 still fits, 74 needs 81.
  for (const auto& c : cases) {
    ResultsPrintSpec spec;
    PrintSimulationResults request(spec, YString(files.path("box.out")), *getCurrentSimulation());
    request.mode = PrintSimulationResults::Tabulated;
    request.analysisCard = std::string(c.headerLength - 17, 'x'); // 17: "Analysis card: " and two quotes
    // Without this, a file left by the case before could supply the line that is read.
    std::remove(files.path("box.out").c_str());
    printResults(request);
    std::ifstream file(files.path("box.out"));
    std::string line;
    std::getline(file, line);
    // The first line holds just the form feed, so the box's top edge is the second.
    std::getline(file, line);
    EXPECT_EQ(line, std::string(c.width, '*')) << c.headerLength;
  }
}

} // namespace
