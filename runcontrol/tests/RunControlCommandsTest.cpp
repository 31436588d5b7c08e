// The run-control commands through the script processor: their usage
// answers and errors, pause, abort, resume and restart of a run, the linked
// run series, the second pass over a netlist read by a first, snapshots,
// the folder change and the one-time start-up of a front-end connection.
#include <cmath>
#include <filesystem>
#include <sstream>

#include "runcontrol/RunCommand.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "platform/support/AutoFunc.h"
#include "platform/results/GroupAppend.h"
#include "platform/results/ResultStore.h"
#include "platform/support/UserOptions.h"
#include "platform/commands/ScpParse.h"

namespace run_control_commands_test {

// Feeds command lines as text to the script processor and checks the result code, the messages,
// the state of the current simulation and the data and list files on disk. The helper command()
// clears the messages before each line, so a check sees the last command's text alone. The current
// simulation and the linked run series outlast a single command: a test builds its state by one
// command and examines it after the next, so the order of calls matters. The circuit below steps
// from 0 to 1 V into 1k and 1u, a time constant of 1 ms, and stops after five of them.
constexpr const char* kRc = "rc step\n"
                            "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                            "R1 in out 1k\n"
                            "C1 out 0 1u\n"
                            ".tran 20u 5m\n";

class RunControlCommands : public RunFixture {
protected:
  // Ends a series that a test left open before the base class cleans up; otherwise runs of the
  // next test could still be labelled and grouped as part of it.
  void TearDown() override {
    currentLinkedRun().reset();
    RunFixture::TearDown();
  }

  // Runs one line as if typed at the console and returns the processor's result code. What the
  // command reports lands in messages, what it prints to standard output in console; both hold the
  // last call only. guiAction travels in the context, for commands that pass it on.
  int command(const std::string& line, bool guiAction = false) {
    messages.clear();
    std::istringstream text(line);
    ScpParseContext context{&messages, YString("<console>")};
    context.guiAction = guiAction;
    // The test framework allows one capture of standard output at a time, so each start needs its
    // matching get before the next command.
    testing::internal::CaptureStdout();
    const int result = scp_Parse(text, messages, context);
    console = testing::internal::GetCapturedStdout();
    return result;
  }

  // Keeps a path with spaces together as one word of the command line. A quote inside the text is
  // not escaped.
  static std::string quoted(const std::string& text) { return "\"" + text + "\""; }
};

TEST_F(RunControlCommands, UsageAnswersAndErrors) {
  const struct {
    const char* line;
    int result;
    // Compared as a prefix, so a long usage text may be cut short here; an empty text means that
    // the command must say nothing at all.
    const char* message;
  } cases[] = {
      {"Resume", 1, "There is no run in progress to resume"},
      {"RestartTran", 1, "Bad arguments to command. Correct usage:\nRestartTran <stop-time>"},
      {"RestartTran ?", 1, "Usage:\nRestartTran <stop-time>"},
      {"SimCD ?", 1, "Usage:\nSimCD [<dir>]"},
      {"RunPass2 ?", 1, "Usage:\nRunPass2 [/check] [/an <analysis-card>] [<card> ...]"},
      {"RunPass2 /an", 1, "Bad arguments to command. Correct usage:\nRunPass2 [/check]"},
      {"RunPass2", 1, ""}, // no netlist read: nothing to say
      {"RestartTran 2m", 0, ""}, // no circuit: nothing to restart
      {"SaveSnapShot", 0, ""},
      {"Abort", 0, ""},
      {"Reset", 0, ""},
      {"CloseLinkedRun", 0, ""},
  };
  // The rows run in order within one fixture, so each command meets the state the earlier ones
  // left. None of them reads a netlist.
  for (const auto& c : cases) {
    EXPECT_EQ(command(c.line), c.result) << c.line;
    EXPECT_EQ(messages.text().substr(0, std::string(c.message).size()), c.message) << c.line;
    // An empty prefix matches any text, so silence needs this check of its own.
    if (!*c.message) {
      EXPECT_EQ(messages.text(), "") << c.line;
    }
  }
}

// No run is going here, so the requests stay visible as flags on the simulation instead of being
// acted on.
TEST_F(RunControlCommands, PauseAndAbortOnlySetRequests) {
  Simulation* simulation = getCurrentSimulation();
  EXPECT_EQ(command("Pause"), 0);
  EXPECT_TRUE(simulation->pauseRequested);
  EXPECT_FALSE(simulation->abortRequested);
  EXPECT_EQ(messages.text(), "");
  EXPECT_EQ(command("Abort"), 0);
  EXPECT_TRUE(simulation->abortRequested);
  EXPECT_EQ(getCurrentSimulation(), simulation) << "the simulation stays until a run ends";

  // Another simulation becomes the current one, so the checks below ask for it again and no longer
  // use the pointer taken above.
  createCurrentSimulation(RunRequest())->pauseAllowed = false;
  EXPECT_EQ(command("Pause"), 0);
  // The refusal is told by message only: the command still returns 0 and sets no request.
  EXPECT_EQ(messages.text(), "Pause not possible, use abort instead");
  EXPECT_FALSE(getCurrentSimulation()->pauseRequested);
  EXPECT_EQ(command("Reset"), 0);
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StateNone) << "reset leaves an empty simulation";
}

TEST_F(RunControlCommands, ResumeContinuesAPausedRunWithBanners) {
  const std::string netlist = files.write("rc.cir", kRc);
  const std::string data = files.path("rc.raw");
  // The banners checked below are wanted only for this run and its resumption, so the option is
  // switched off again before the checks.
  sp_SetUserOption("DisplaySimProgressMessage", "true");
  // The pause at 2 ms lies before the stop time of 5 ms, so the run is left with work for Resume
  // to do.
  ASSERT_EQ(command("Run /pauseAt 2m " + quoted(netlist) + " " + quoted(data)), 0) << messages.text();
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StatePaused);
  EXPECT_EQ(command("Resume"), 0) << messages.text();
  sp_SetUserOption("DisplaySimProgressMessage", "false");
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for a prefix.
  EXPECT_EQ(messages.text().rfind("*** Resuming run at ", 0), 0u) << messages.text();
  // The six stars are sought as one piece, so a line break between the two banners would make the
  // search fail.
  EXPECT_NE(messages.text().find("****** Run completed at "), std::string::npos) << "no line ends between them";
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StateComplete);
  // The last point is at the netlist's own stop time: resuming does not alter it.
  EXPECT_NEAR(rawFile("rc")["Time"].back(), 5e-3, 1e-12);
  EXPECT_EQ(command("Resume"), 1) << "a completed run cannot resume";
  EXPECT_EQ(messages.text(), "There is no run in progress to resume");
}

TEST_F(RunControlCommands, RestartTranContinuesThePausedTransientToTheNewStopTime) {
  const std::string netlist = files.write("rc.cir", kRc);
  // Pausing at 1 ms leaves the transient at one time constant; the restart then replaces the 5 ms
  // of the netlist by 2 ms.
  ASSERT_EQ(command("Run /pauseAt 1m " + quoted(netlist) + " " + quoted(files.path("rc.raw"))), 0)
      << messages.text();
  EXPECT_EQ(command("RestartTran 2m"), 0) << messages.text();
  const RawFileContents raw = rawFile("rc");
  // Taking back() of an empty vector is undefined, so the test stops here if no points were
  // written.
  ASSERT_FALSE(raw["Time"].empty());
  // Two time constants after the step the output should be 1 - exp(-2), about 0.865.
  EXPECT_NEAR(raw["Time"].back(), 2e-3, 1e-12);
  // V(out) = 1 - exp(-t/RC) with RC = 1 ms.
  EXPECT_NEAR(raw["out"].back(), 1.0 - std::exp(-2.0), 1e-3);
  EXPECT_NE(listFile("rc").find("Re-starting Transient analysis at"), std::string::npos);
  // The run now stands at 2 ms, so 1 ms lies behind it and the command answers 1.
  EXPECT_EQ(command("RestartTran 1m"), 1) << "a stop time already passed cannot be set";
}

// A transient that ran to its end goes on from its last point: the new
// points follow the old ones in its group, its data file and its printed
// results, as one step response.
TEST_F(RunControlCommands, RestartTranOfACompletedTransientGoesOnToTheNewStopTime) {
  // The print card is there so that the list file also shows whether the continued points are
  // printed.
  const std::string netlist = files.write("done.cir", "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\n"
                                                      "C1 out 0 1u\n.tran 20u 1m\n.print tran v(out)\n");
  ASSERT_EQ(command("Run " + quoted(netlist) + " " + quoted(files.path("done.raw"))), 0) << messages.text();
  // A copy of the times from before the restart, to prove later that the old points were neither
  // changed nor dropped.
  const std::vector<double> before = rawFile("done")["Time"];
  ASSERT_FALSE(before.empty());
  EXPECT_NEAR(before.back(), 1e-3, 1e-12);
  EXPECT_EQ(command("RestartTran 2m"), 0) << messages.text();
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StateComplete) << messages.text();

  const ResultGroup* group = vec_FindGroup(getCurrentSimulation()->getCurrentGroupName());
  ASSERT_NE(group, nullptr);
  std::vector<double> stored, storedOut;
  bool isComplex = false;
  ASSERT_TRUE(vec_EvaluateVector(*group, YString("Time"), stored, &isComplex));
  ASSERT_TRUE(vec_EvaluateVector(*group, YString("out"), storedOut, &isComplex));
  const RawFileContents raw = rawFile("done");
  // Compared without a tolerance: the file must give back exactly the stored times.
  EXPECT_EQ(raw["Time"], stored) << "the data file holds the points of the store";
  ASSERT_EQ(storedOut.size(), stored.size());
  // Requires clearly more points than before, and also keeps the iterator range on the next line
  // inside the vector.
  ASSERT_GT(stored.size(), before.size() + 10);
  EXPECT_EQ(std::vector<double>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(before.size())), before);
  EXPECT_NEAR(stored.back(), 2e-3, 1e-12);
  // Starts at 1 because each time is compared with the one before. Strictly rising times rule out
  // a repeated point at 1 ms, where the restart joins on; the voltage check shows that the
  // response does not begin again there.
  for (std::size_t i = 1; i < stored.size(); ++i) {
    ASSERT_GT(stored[i], stored[i - 1]) << "point " << i;
    // V(out) = 1 - exp(-t/RC) with RC = 1 ms.
    EXPECT_NEAR(storedOut[i], 1.0 - std::exp(-stored[i] / 1e-3), 1e-3) << "at " << stored[i];
  }
  const std::string list = listFile("done");
  EXPECT_EQ(list.find("Cannot evaluate"), std::string::npos) << list;
  EXPECT_NE(list.find("Re-starting Transient analysis at"), std::string::npos) << list;
  // The line break before the number makes it the first column of a printed row, not a figure
  // elsewhere in the list.
  EXPECT_NE(list.find("\n0.002 "), std::string::npos) << "the printed results reach the new stop time\n" << list;
}

// After a build that failed there is nothing to restart: the command does nothing.
TEST_F(RunControlCommands, RestartTranAfterAFailedBuildDoesNothing) {
  // The diode names a model that the netlist does not define, which makes the build fail.
  const std::string netlist = files.write("broken.cir", "broken\nV1 in 0 1\nD1 in 0 nosuchmodel\n.tran 20u 1m\n");
  EXPECT_EQ(command("Run " + quoted(netlist) + " " + quoted(files.path("broken.raw"))), 1);
  EXPECT_EQ(command("RestartTran 2m"), 0) << messages.text();
  EXPECT_EQ(messages.text(), "");
}

TEST_F(RunControlCommands, LinkedRunsAddTheirResultsToTheGroupOfTheFirst) {
  // All three runs write to this one path; the file must end up with the points of the whole
  // series.
  const std::string data = files.path("linked.raw");
  EXPECT_EQ(command("OpenLinkedRun"), 0);
  // The lower resistor sets the divider's output from 10 V: 10 * 1/2 = 5, 10 * 3/4 = 7.5 and 10 *
  // 9/10 = 9.
  const char* const lower[] = {"1k", "3k", "9k"};
  for (int i = 0; i < 3; ++i) {
    const std::string netlist = files.write(std::string("r") + lower[i] + ".cir",
                                            std::string("divider\nV1 in 0 10\nR1 in mid 1k\nR2 mid 0 ") + lower[i] +
                                                "\n.op\n");
    ASSERT_EQ(command("Run /nolist " + quoted(netlist) + " " + quoted(data)), 0) << messages.text();
    EXPECT_EQ(getCurrentSimulation()->request().divisionLabel, YString("Run=" + std::to_string(i + 1)));
  }
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(data, raw));
  EXPECT_EQ(raw.flags, "real stepped");
  EXPECT_EQ(raw["mid"], (std::vector<double>{5.0, 7.5, 9.0}));

  // Opened while the first series is still open: the new one takes its place, with its own label
  // prefix.
  EXPECT_EQ(command("OpenLinkedRun /labelprefix Trial"), 0);
  // Reuses the netlist that the first round of the loop wrote.
  const std::string netlist = files.path("r1k.cir");
  ASSERT_EQ(command("Run /nolist " + quoted(netlist)), 0) << messages.text();
  EXPECT_EQ(getCurrentSimulation()->request().divisionLabel, YString("Trial=1")) << "a new series counts anew";
  executeAutoFunction("PostCli"); // the front end enters idle: the series ends
  ASSERT_EQ(command("Run /nolist " + quoted(netlist)), 0) << messages.text();
  EXPECT_TRUE(getCurrentSimulation()->request().divisionLabel.isEmpty());
  EXPECT_FALSE(getCurrentSimulation()->request().steppedGroup);
}

// Each run of a series appends, after its analysis, the data files linked
// to the series' group; a file that cannot be appended is reported.
TEST_F(RunControlCommands, LinkedRunsAppendTheDataFilesLinkedToTheirGroup) {
  const std::string data = files.path("series.raw");
  const std::string linked = files.path("linked-copy.raw");
  const auto run = [&](const char* lower) {
    const std::string netlist = files.write(std::string("r") + lower + ".cir",
                                            std::string("divider\nV1 in 0 10\nR1 in mid 1k\nR2 mid 0 ") + lower +
                                                "\n.op\n");
    return command("Run /nolist " + quoted(netlist) + " " + quoted(data));
  };
  EXPECT_EQ(command("OpenLinkedRun"), 0);
  ASSERT_EQ(run("1k"), 0) << messages.text();
  // Copied while the file holds only the 5 V point of the first run; the series goes on adding to
  // the original.
  std::filesystem::copy_file(data, linked);
  const YString group = currentLinkedRun()->groupName;
  ASSERT_EQ(vec_LinkDatafile(group, YString(linked)), VEC_OK);
  ASSERT_EQ(run("3k"), 0) << messages.text();
  EXPECT_EQ(messages.text(), "");
  // The third run adds only its own 9 V: a linked file already appended is not taken a second
  // time.
  ASSERT_EQ(run("9k"), 0) << messages.text();
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(data, raw));
  EXPECT_EQ(raw["mid"], (std::vector<double>{5.0, 7.5, 5.0, 9.0}))
      << "the linked file's point once, after the second run";

  // Linking does not look for the file: a missing one is accepted here and shows up only when the
  // next run tries to append it.
  ASSERT_EQ(vec_LinkDatafile(group, YString(linked + ".missing")), VEC_OK);
  // The failed append is reported in the messages, yet the run itself still counts as successful.
  EXPECT_EQ(run("1k"), 0);
  EXPECT_NE(messages.text().find("Cannot append the linked data files to group '" + group.str() + "'"),
            std::string::npos)
      << messages.text();
}

TEST_F(RunControlCommands, SecondPassRunsTheNetlistOfTheFirstWithItsOwnCards) {
  // The netlist has no analysis card, so each second pass must bring its own with /an.
  const std::string netlist = files.write("divider.cir", "divider\nV1 in 0 10\nR1 in mid 1k\nR2 mid 0 3k\n");
  const std::string data = files.path("divider.raw");
  ASSERT_EQ(command("Run /pass1 /nolist " + quoted(netlist) + " " + quoted(data)), 0) << messages.text();
  EXPECT_EQ(command("RunPass2 /check"), 0) << messages.text();
  EXPECT_EQ(command("RunPass2 /an .op \"R3 mid 0 3k\""), 0) << messages.text() << console;
  EXPECT_NEAR(rawFile("divider")["mid"][0], 6.0, 1e-9) << "R3 parallels R2: 10 V * 1.5k / 2.5k";
  // Without R3 the output is back at 10 V * 3k / 4k = 7.5 V, so a card given to one pass does not
  // stay for the next.
  EXPECT_EQ(command("RunPass2 /an .op"), 0) << messages.text() << console;
  EXPECT_NEAR(rawFile("divider")["mid"][0], 7.5, 1e-9);
}

TEST_F(RunControlCommands, SnapshotOfTheCurrentCircuit) {
  const std::string netlist = files.write("snap.cir", kRc);
  ASSERT_EQ(command("Run /nolist " + quoted(netlist) + " " + quoted(files.path("snap.raw"))), 0) << messages.text();
  const std::filesystem::path snapshot = files.path("snap.snapshot");
  std::error_code ignored;
  // Clears away any snapshot already there, so that its existence below proves the command wrote
  // it. The error code form does not throw, and a missing file is no error.
  std::filesystem::remove(snapshot, ignored);
  EXPECT_EQ(command("SaveSnapShot"), 0);
  ASSERT_TRUE(std::filesystem::exists(snapshot));
  EXPECT_GT(std::filesystem::file_size(snapshot), 0u);
}

TEST_F(RunControlCommands, SimCdChangesTheWorkingFolder) {
  // The working folder belongs to the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const std::filesystem::path before = std::filesystem::current_path();
  EXPECT_EQ(command("SimCD"), 0);
  EXPECT_EQ(std::filesystem::current_path(), before) << "no word: no change";
  // Written only so that the folder "sub" exists.
  files.write("sub/placeholder", "");
  EXPECT_EQ(command("SimCD " + quoted(files.path("sub"))), 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(files.path("sub")));
  EXPECT_EQ(command("SimCD " + quoted(files.path("none"))), 0) << "a missing folder is ignored";
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(files.path("sub")));
  std::filesystem::current_path(before);
}

// The handler below is a plain function without access to the fixture, so it leaves its count and
// context in these globals.
int optionsInitialisedCalls = 0;
ScpParseContext optionsInitialisedContext;

// Counts the calls and keeps a copy of the context, so that the test can see how often the command
// ran and for whom.
COMERROR countOptionsInitialised(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&,
                                 const ScpParseContext& context, LexArgs*) {
  messagesRef.release();
  ++optionsInitialisedCalls;
  optionsInitialisedContext = context;
  return 0;
}

TEST_F(RunControlCommands, ConnectInitialisesOnce) {
  // Puts the counting handler under the name of the command that Connect runs once its start-up is
  // done.
  const ScpCommandDef fake("_OptionsInitialised", countOptionsInitialised, 8, SCP_HERE);
  StringMessageHandler elsewhere; // the commands it runs report through the default handler
  // Declared after the handler it points to, so it is destroyed first and the default never refers
  // to a dead object.
  ScopedDefaultMessageHandler capture(&elsewhere);
  EXPECT_EQ(command("Connect"), 0);
  EXPECT_EQ(optionsInitialisedCalls, 0) << "without /init nothing happens";
  EXPECT_EQ(command("Connect /init", true), 0);
  EXPECT_EQ(command("Connect /init", true), 0);
  EXPECT_EQ(optionsInitialisedCalls, 1);
  // The context of the Connect line reaches the command it runs: both the action flag and the
  // source name arrive unchanged.
  EXPECT_TRUE(optionsInitialisedContext.guiAction);
  EXPECT_EQ(optionsInitialisedContext.sourceName, YString("<console>"));
}

} // namespace run_control_commands_test
