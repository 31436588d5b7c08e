// The simulation queries through the call by name: their answers before any
// netlist, after a run, after a run with errors and while a run is paused,
// and their refusals of wrong argument counts and kinds.
#include <algorithm>

#include "runcontrol/SimulationRun.h"
#include "runcontrol/tests/support/QueryFunctionFixture.h"

namespace simulation_query_functions_test {

using SimulationQueries = QueryFunctionFixture;

constexpr const char* kRc = "* rc step\n"
                            ".options seed=12345 reltol=1e-4 noopiter\n"
                            "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                            "R1 in out 1k\n"
                            "C1 out 0 1u\n"
                            ".tran 20u 5m\n";

TEST_F(SimulationQueries, BeforeAnyNetlist) {
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* values;
  } cases[] = {
      {"GetSimulatorStatus", {}, "None"},
      {"SimulationHasErrors", {}, "0"},
      {"GetSimulationInfo", {}, "||True||||||||"},
      {"GetSimulatorOption", {text({"reltol"})}, ""},
      {"GetAnalysisInfo", {}, "<none>"},
      {"GetCircuitCapabilities", {text({"conv_2"})}, "<none>"},
      {"GetCurrentStepValue", {}, "<none>"},
      {"GetSimulationErrors", {}, "<none>"},
      {"GetSimulationSeeds", {}, "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(values(c.name, c.args), c.values) << c.name;
}

TEST_F(SimulationQueries, AfterARun) {
  RunRequest request = requestFor("rc", kRc);
  // These two lines come from the request, not the netlist. They must show up in the simulation
  // info, and the gmin given here must also be seen by the option query.
  request.optionsLine = ".options gmin=1e-13";
  request.analysisSpec = ".tran 20u 5m";
  ASSERT_EQ(run(request), RunCompleted) << messages.text();
  // Eleven fields, empty ones included. The title has lost the leading "* " of the netlist's first
  // line.
  const std::string info = files.path("rc.cir") + "|" + files.path("rc.out") + "|True|" + files.path("rc.raw") +
                           "||.options gmin=1e-13|.tran 20u 5m||rc step||";
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    // A string object, not a plain pointer as in the other tables, because the info text is put
    // together at run time.
    std::string values;
  } cases[] = {
      {"GetSimulatorStatus", {}, "Complete"},
      {"SimulationHasErrors", {}, "0"},
      {"GetSimulationInfo", {}, info},
      // Real options print with "%.15g", integers in decimal, flags as words;
      // names ignore letter case; unknown and text-less names give an empty text.
      {"GetSimulatorOption", {text({"RELTOL"})}, "0.0001"},
      {"GetSimulatorOption", {text({"abstol"})}, "1e-12"},
      {"GetSimulatorOption", {text({"gmin"})}, "1e-13"},
      {"GetSimulatorOption", {text({"itl1"})}, "100"},
      {"GetSimulatorOption", {text({"noopiter"})}, "True"},
      {"GetSimulatorOption", {text({"noReseed"})}, "False"},
      {"GetSimulatorOption", {text({"dcopSequence"})}, "default"},
      {"GetSimulatorOption", {text({"nosuchoption"})}, ""},
      // The job seeds itself with the option plus the core number, -1 outside
      // multi-core runs.
      {"GetSimulationSeeds", {}, "12344"},
      {"GetSimulationErrors", {}, "<empty>"},
      {"GetCurrentStepValue", {}, "0"},
      // Every built-in device iterates incrementally and restarts a transient:
      // no names to list.
      {"GetCircuitCapabilities", {text({"conv_2"})}, "1"},
      {"GetCircuitCapabilities", {text({"CONV_2", "list"})}, "<none>"},
      {"GetCircuitCapabilities", {text({"transient_restart"})}, "1"},
      {"GetCircuitCapabilities", {text({"transient_restart", "LIST"})}, "<none>"},
      {"GetCircuitCapabilities", {text({"nosuchcapability"})}, "0"},
      {"GetCircuitCapabilities", {text({"nosuchcapability", "list"})}, "<none>"},
  };
  // Several rows share a query name, so the first argument is added to tell them apart; rows
  // without arguments have none to show.
  for (const auto& c : cases)
    EXPECT_EQ(values(c.name, c.args), c.values) << c.name << " " << (c.args.empty() ? "" : c.args[0].strings[0]);
}

TEST_F(SimulationQueries, AnalysisInfoNamesMatchValues) {
  ASSERT_EQ(run(requestFor("rc", kRc)), RunCompleted) << messages.text();
  // Written in capitals to show that the keyword ignores letter case.
  const std::string names = values("GetAnalysisInfo", {text({"NAME"})});
  const std::string info = values("GetAnalysisInfo");
  // The 62 characters end two letters into the name after "tstart", so the check fixes the first
  // six names and where the next begins.
  EXPECT_EQ(names.substr(0, 62), "AnalysisName|GroupName|Reserved1|Reserved2|Reserved3|tstart|ts");
  // Equal counts of separators mean equal counts of fields, so a script can pair each name with
  // the value at the same position.
  EXPECT_EQ(std::count(names.begin(), names.end(), '|'), std::count(info.begin(), info.end(), '|'));
  // Engineering notation, flags as words; the run name the job does not answer is empty.
  EXPECT_EQ(info.substr(0, 5), "TRAN|");
  // Empty fields come first, then the start time 0, then the 5m and 20u of the .tran card.
  EXPECT_NE(info.find("|||0|5m|20u|"), std::string::npos) << info;
  EXPECT_NE(names.find("|uic|"), std::string::npos);
  EXPECT_NE(info.find("|False|"), std::string::npos) << info;
  EXPECT_EQ(names.find("stopTime"), std::string::npos) << "parameters that cannot be asked are left out";
  EXPECT_EQ(values("GetAnalysisInfo", {text({"sweep"})}), "<none>") << "no sweep job";
}

TEST_F(SimulationQueries, StepValueOfAPausedMultiStepRun) {
  // Created by hand because the pause time must be set before the run starts. The parameter's own
  // value, 2k, is not in the list, so an answer of 3000 can come only from the first step.
  Simulation* simulation = createCurrentSimulation(requestFor("steps", "stepped rc\n"
                                                                       ".param rval=2k\n"
                                                                       "V1 in 0 1\n"
                                                                       "R1 in out {rval}\n"
                                                                       "C1 out 0 1u\n"
                                                                       ".tran 20u 5m SWEEP param rval list 3k 5k\n"));
  // Before the 5 ms stop time, so the run halts inside the first step with 5k still to come.
  simulation->pauseAt = 2e-3;
  testing::internal::CaptureStdout();
  ASSERT_EQ(runSimulation(simulation, false, false, messages), RunPaused) << messages.text();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(values("GetCurrentStepValue"), "3000") << "the first step's value";
  // While a multi-step run is current there are two jobs to ask about: "sweep" selects the outer
  // one, and without it the inner transient answers.
  EXPECT_EQ(values("GetAnalysisInfo", {text({"sweep"})}).substr(0, 6), "Sweep|") << "the multi-step job";
  EXPECT_EQ(values("GetAnalysisInfo").substr(0, 5), "TRAN|");
}

TEST_F(SimulationQueries, NetlistErrorsAndPause) {
  // The result is not checked here: the undefined diode model makes the run fail, and the queries
  // below tell how.
  run(requestFor("bad", "bad\nV1 in 0 1\nD1 in 0 nosuchmodel\n.op\n"));
  EXPECT_EQ(values("GetSimulatorStatus"), "NetlistErrors");
  EXPECT_EQ(values("SimulationHasErrors"), "1");
  // Clears away the failed circuit before the second half. The framework calls this again after
  // the test, so it must bear being run twice.
  TearDown();

  Simulation* simulation = createCurrentSimulation(requestFor("paused", kRc));
  simulation->pauseAt = 2e-3;
  testing::internal::CaptureStdout();
  ASSERT_EQ(runSimulation(simulation, false, false, messages), RunPaused) << messages.text();
  testing::internal::GetCapturedStdout();
  // Added by hand after the pause, so that both conditions hold at once and the status has to
  // choose between them.
  simulation->addError(YString("late error"));
  EXPECT_EQ(values("GetSimulatorStatus"), "Paused") << "a pause wins over errors";
  // Nothing is stepped in this netlist, so the step value is 0 although the run is only half done.
  EXPECT_EQ(values("GetCurrentStepValue"), "0");
}

TEST_F(SimulationQueries, ErrorsOfTheCircuit) {
  // The two sources force 1 V and 2 V across the same nodes, which no solution can meet. The
  // netlist itself reads well, so the status differs from that of a netlist error.
  run(requestFor("loop", "loop\nV1 a 0 1\nV2 a 0 2\nR1 a 0 1k\n.op\n"));
  EXPECT_EQ(values("GetSimulatorStatus"), "SimErrors");
  const std::string errors = values("GetSimulationErrors");
  EXPECT_EQ(errors.rfind("Singular matrix\n", 0), 0u) << errors;
  // Elements are joined by '|', so a text without one holds a single error.
  EXPECT_EQ(errors.find('|'), std::string::npos) << "one error";
}

// A refused call must show it three ways: the failure code, no value, and a message naming the
// function.
TEST_F(SimulationQueries, ObsoleteAndBadArguments) {
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  } cases[] = {
      // The obsolete function names itself as the script called it.
      {"getkeeps", {}, "The function 'getkeeps' is obsolete"},
      {"GetSimulatorStatus", {text({"x"})}, "Wrong number of arguments to function 'GetSimulatorStatus'"},
      {"GetSimulatorOption", {}, "Wrong number of arguments to function 'GetSimulatorOption'"},
      {"GetSimulatorOption", {number(1)}, "Argument 1 of function 'GetSimulatorOption' must be text"},
      {"GetAnalysisInfo", {text({"name"}), text({"x"})}, "Wrong number of arguments to function 'GetAnalysisInfo'"},
      {"GetCircuitCapabilities", {number(2)}, "Argument 1 of function 'GetCircuitCapabilities' must be text"},
      {"GetSimulationInfo", {number(0)}, "Wrong number of arguments to function 'GetSimulationInfo'"},
  };
  for (const auto& c : cases) {
    const JoinedAnswer answer = call(c.name, c.args);
    EXPECT_EQ(answer.code, FUNC_FAILED) << c.name;
    EXPECT_EQ(answer.values, "<none>") << c.name;
    // Searched for within the message, so text around the expected part does not matter.
    EXPECT_NE(answer.message.find(c.message), std::string::npos) << answer.message;
  }
  // Empty texts are answered, not refused.
  EXPECT_EQ(values("GetSimulatorOption", {text({})}), "");
  // Both calls are accepted, but they answer differently: the option query gives an empty text,
  // this one no value.
  EXPECT_EQ(values("GetCircuitCapabilities", {text({})}), "<none>");
}

} // namespace simulation_query_functions_test
