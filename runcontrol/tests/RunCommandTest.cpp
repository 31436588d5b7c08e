// The "Run" command through the script processor: a netlist run end to end,
// the switches read into the run request, and the errors of bad arguments
// and files that cannot be opened.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "runcontrol/RunCommand.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "platform/support/TempData.h"
#include "platform/results/ResultStore.h"
#include "platform/commands/ScpParse.h"

namespace {

// Drives the command in two ways: command() sends a whole line through the script processor and
// may run a simulation, while parse() hands separate words to parseRunSwitches and yields the
// request without running it. The tests write netlists into the fixture's folder, then check the
// return value, the messages, the console text, the files produced or the current simulation.
// `messages` is cleared by both helpers and `console` is replaced by each command(), so a test has
// to look at them before its next call.
class RunCommand : public RunFixture {
protected:
  // Runs one command line; its result, with the messages in `messages`.
  int command(const std::string& line) {
    messages.clear();
    std::istringstream text(line);
    const ScpParseContext context{&messages, YString("<console>")};
    // Only one capture of standard output can be open at a time, so it is closed right after the
    // command, before anything else can start another.
    testing::internal::CaptureStdout();
    const int result = scp_Parse(text, messages, context);
    console = testing::internal::GetCapturedStdout();
    return result;
  }

  // The request the switches and words of `words` make; the working folder
  // is restored afterwards.
  bool parse(std::vector<std::string> words, RunRequest& request) {
    messages.clear();
    // The command's own name takes the place of argv[0], so the switches start at index 1 as they
    // would on a typed line.
    words.insert(words.begin(), "Run");
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which is therefore left unchanged from here
    // on. It was taken by value, so the caller's strings can't be altered.
    for (std::string& word : words)
      argv.push_back(word.data());
    const std::filesystem::path folder = std::filesystem::current_path();
    const bool ok = parseRunSwitches(static_cast<int>(argv.size()), argv.data(), messages,
                                     ScpParseContext{&messages, YString("<console>")}, request);
    std::filesystem::current_path(folder);
    return ok;
  }

  // Keeps a path or a value with spaces together as one word of the command line. A quote inside
  // the text is not escaped.
  std::string quoted(const std::string& text) { return "\"" + text + "\""; }
};

TEST_F(RunCommand, RunsANetlistWithItsListAndDataFiles) {
  const std::string netlist = files.write("divider.cir", "divider\nV1 in 0 10\nR1 in mid 1k\nR2 mid 0 3k\n.op\n");
  const std::filesystem::path folder = std::filesystem::current_path();
  // The first plain word is the netlist and the second the data file. No /list is given, so the
  // list file's name has to come from the netlist's.
  ASSERT_EQ(command("Run " + quoted(netlist) + " " + quoted(files.path("divider.raw"))), 0) << messages.text();
  EXPECT_EQ(std::filesystem::current_path(), folder) << "the working folder is restored";
  EXPECT_NE(listFile("divider").find("NETLIST: " + netlist), std::string::npos) << "divider.out beside the netlist";
  EXPECT_NEAR(rawFile("divider")["mid"][0], 7.5, 1e-9);
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StateComplete);
}

TEST_F(RunCommand, AnalysisSwitchReplacesTheNetlistsAnalyses) {
  const std::string netlist = files.write("rc.cir", "rc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\n"
                                                    "C1 out 0 1u\n.op\n");
  ASSERT_EQ(command("Run /an \".tran 20u 1m\" " + quoted(netlist) + " " + quoted(files.path("rc.raw"))), 0)
      << messages.text();
  // The netlist itself asks only for .op, so a transient plot ending at 1 ms can come only from
  // the switch.
  const RawFileContents raw = rawFile("rc");
  EXPECT_EQ(raw.plotName, "Transient Analysis");
  EXPECT_NEAR(raw["Time"].back(), 1e-3, 1e-12);
}

TEST_F(RunCommand, ArgumentAndFileErrors) {
  const std::string netlist = files.write("ok.cir", "ok\nV1 in 0 1\nR1 in 0 1k\n.op\n");
  const std::string missing = files.path("missing.cir");
  // Messages are matched as substrings, so the usage text is given only as far as it tells the
  // cases apart. It repeats the command as typed, "run" or "Run". The fourth case shows that a
  // switch after the netlist is refused.
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"Run", "No arguments supplied"},
      {"run ?", "Usage:\nrun [/check] [/an <analysis-spec>]"},
      {"Run /bogus " + quoted(netlist), "Bad arguments to command. Correct usage:\nRun [/check]"},
      {"Run " + quoted(netlist) + " /list", "Bad arguments to command. Correct usage:\nRun [/check]"},
      {"Run " + quoted(missing), "Cannot open netlist file '" + missing + "'"},
  };
  for (const Case& c : cases) {
    // Asking for help with "?" returns 1 as well, just like the real errors.
    EXPECT_EQ(command(c.line), 1) << c.line;
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << c.line << "\n" << messages.text();
  }
}

// With a run paused, the console user is asked whether it is to continue:
// yes continues it to its end and refuses the new run; no lets it go and
// runs the new one.
TEST_F(RunCommand, ARunWhileOneIsPausedAsksOnTheConsole) {
  const std::string first = files.write("first.cir", "first\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\n"
                                                      "C1 out 0 1u\n.tran 20u 2m\n");
  const std::string second = files.write("second.cir", "second\nV1 in 0 1\nR1 in 0 1k\n.op\n");
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    // The transient lasts 2 ms, so a pause at 1 ms leaves half of it to be continued. In the
    // second pass the run before has completed, so this command meets no paused run and asks
    // nothing.
    ASSERT_EQ(command("Run /nolist /pauseAt 1m " + quoted(first)), 0) << messages.text();
    ASSERT_TRUE(getCurrentSimulation()->paused);
    // The question is answered from standard input, which is made to read a file holding the reply
    // before the command is given. It stays redirected after the test.
    ASSERT_NE(std::freopen(files.write(yes ? "yes.txt" : "no.txt", yes ? "yes\n" : "no\n").c_str(), "r", stdin),
              nullptr);
    EXPECT_EQ(command("Run /nolist " + quoted(second)), yes ? 1 : 0) << messages.text();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // console text begins with the question.
    EXPECT_EQ(console.rfind("\n\nThere is a run in progress\nDo you wish it to continue?\n[yes/no] :", 0), 0u)
        << console;
    EXPECT_TRUE(getCurrentSimulation()->completed);
    // The title is the netlist's first line, which tells whether the paused run or the new one is
    // current at the end.
    EXPECT_EQ(getCurrentSimulation()->getTitle(), YString(yes ? "first" : "second"));
  }
}

// Appending to a group that does not exist fails the analysis instead of
// running it without output.
TEST_F(RunCommand, AppendToAMissingGroupFails) {
  const std::string netlist = files.write("ok.cir", "ok\nV1 in 0 1\nR1 in 0 1k\n.op\n");
  // The switches alone are accepted with an unknown group, as ResultGroupChoice shows with
  // "tran3". The failure comes later, so it is seen on the console and in the run state, not in
  // `messages`.
  EXPECT_EQ(command("Run /nolist /append nosuchgroup " + quoted(netlist)), 1);
  EXPECT_NE(console.find("The group 'nosuchgroup' doesn't exist."), std::string::npos) << console;
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StateSimErrors);
}

TEST_F(RunCommand, FileErrorsReportBothFiles) {
  const std::string netlist = files.write("ok.cir", "ok\nV1 in 0 1\nR1 in 0 1k\n.op\n");
  const std::string noFolder = files.path("no/such/folder/file");
  // The list file and the data file both lie in a folder that doesn't exist, so each gives an
  // error of its own.
  EXPECT_EQ(command("Run /list " + quoted(noFolder + ".out") + " " + quoted(netlist) + " " + quoted(noFolder)), 1);
  EXPECT_NE(messages.text().find("Cannot open file '" + noFolder + "' for writing"), std::string::npos);
  EXPECT_NE(messages.text().find("list file '" + noFolder + ".out'"), std::string::npos)
      << "both files are checked before the command fails";
}

// A netlist's post-processing command runs after its analysis; a "Run"
// among such commands is refused while the run is going on.
TEST_F(RunCommand, PostProcessingRunsAfterTheAnalysisAndCannotRunAgain) {
  const std::string netlist = files.write("post.cir", "post\nV1 in 0 1\nR1 in 0 1k\n.op\n.post_process Run\n");
  StringMessageHandler scripts;
  // The inner "Run" reports to the default message handler, not to `messages`, so that handler is
  // replaced for the length of this test. `scripts` is declared first and so outlives the
  // replacement. The outer command still returns 0.
  ScopedDefaultMessageHandler capture(&scripts);
  EXPECT_EQ(command("Run /nolist " + quoted(netlist)), 0) << messages.text();
  EXPECT_EQ(scripts.text(), "Recursive call to Run");
}

TEST_F(RunCommand, SwitchesFillTheRequest) {
  // A title line is enough here, since these requests are only parsed and never run.
  const std::string netlist = files.write("amp.cir", "amp\n");
  RunRequest plain;
  ASSERT_TRUE(parse({netlist}, plain));
  EXPECT_EQ(plain.netlistPath, YString(netlist));
  EXPECT_EQ(plain.listFile, YString(files.path("amp.out")));
  EXPECT_EQ(plain.outputDir, YString(files.folder()));
  EXPECT_EQ(plain.shareCount, 1);
  EXPECT_TRUE(plain.local);
  EXPECT_EQ(plain.sourceName, YString("<console>"));

  RunRequest r;
  // /sharemem takes two words, here 0 and 3. The request ends with an index of 3 and a count of 1,
  // the same count as without the switch.
  ASSERT_TRUE(parse({"/nolist", "/list", files.path("x.out"), "/outdir", files.folder() + "/out", "/sharemem", "0",
                     "3", "/options", "reltol=1m", "/optforce", "gmin=1p", "/noData", "/cd", files.folder(),
                     "/extraLine", "R9 in 0 1k", "/pauseAt", "1m", "/noHistory", "/check", "/_console", netlist},
                    r))
      << messages.text();
  EXPECT_TRUE(r.listFile.isEmpty()) << "/nolist wins over /list";
  EXPECT_EQ(r.outputDir, YString(files.folder() + "/out"));
  EXPECT_EQ(r.shareCount, 1);
  EXPECT_EQ(r.shareIndex, 3);
  // The switch's value becomes a complete netlist line, with the leading ".options" put in front
  // of it; /optforce works the same way.
  EXPECT_EQ(r.optionsLine, YString(".options reltol=1m"));
  EXPECT_EQ(r.optforceLine, YString(".optforce gmin=1p"));
  EXPECT_TRUE(r.noData);
  EXPECT_TRUE(r.check);
  EXPECT_TRUE(r.console);
  EXPECT_TRUE(r.pauseAtGiven);
  EXPECT_DOUBLE_EQ(r.pauseAt, 1e-3);
  EXPECT_EQ(r.groupProperties, YString("separateCurves=true"));
  ASSERT_EQ(r.extraLines.size(), 1u);
  EXPECT_EQ(r.extraLines[0], YString("R9 in 0 1k"));
  std::vector<std::string> forwarded;
  // Flattens each record to name=value/flag. The flag separates a switch that takes no value, such
  // as "/nolist=/0", from one that was given a value.
  for (const RunSwitchRecord& s : r.forwardedSwitches)
    forwarded.push_back(s.name.str() + "=" + s.value.str() + "/" + std::to_string(s.hasValue));
  // The order is not that of the command line: /nolist came first there but stands third here.
  // Switches such as /list, /outdir, /pauseAt and /check are not forwarded.
  EXPECT_EQ(forwarded, (std::vector<std::string>{"/options=reltol=1m/1", "/optforce=gmin=1p/1", "/nolist=/0",
                                                 "/noData=/0", "/cd=" + files.folder() + "/1",
                                                 "/extraLine=R9 in 0 1k/1"}));

  RunRequest derived;
  // Writing a file makes sure the folder exists; with a missing one the list file would be moved
  // elsewhere, as the next request shows.
  files.write("out/placeholder", "");
  ASSERT_TRUE(parse({"/outdir", files.folder() + "/out", netlist}, derived));
  EXPECT_EQ(derived.listFile, YString(files.folder() + "/out/amp.out")) << "the list file goes to /outdir";
  // A folder that cannot take it sends it to a new file in the private
  // temporary data folder, and a message says so.
  RunRequest moved;
  const std::string missing = files.folder() + "/no/such/folder/amp.out";
  ASSERT_TRUE(parse({"/outdir", files.folder() + "/no/such/folder", netlist}, moved)) << messages.text();
  const std::filesystem::path list(moved.listFile.str());
  EXPECT_EQ(list.parent_path().string(), sp_TempDataFolder().str());
  EXPECT_TRUE(list.filename().string().starts_with("amp_") && list.extension() == ".out") << list;
  EXPECT_TRUE(std::filesystem::is_regular_file(list));
  EXPECT_EQ(messages.text(), "Cannot write list file '" + missing + "': No such file or directory; the list file " +
                                 "goes to '" + list.string() + "'");
  // A request refused for another cause leaves no such file behind.
  std::filesystem::remove(list);
  RunRequest refused;
  // The list file's folder is missing as before, but now the data file's folder is missing too,
  // and that refuses the request.
  EXPECT_FALSE(parse({"/outdir", files.folder() + "/no/such/folder", netlist, files.folder() + "/no/such/d.raw"},
                     refused));
  // The file from the request before was removed above, so a name starting with "amp_" found here
  // would be a leftover of the refused one.
  for (const auto& entry : std::filesystem::directory_iterator(list.parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("amp_")) << entry.path();
}

TEST_F(RunCommand, ResultGroupChoice) {
  const std::string netlist = files.write("amp.cir", "amp\n");
  // Starting a sweep leaves the group's name empty and marks the group as stepped. Finishing one
  // takes the name of the current group, which is empty as well because no run has made one.
  struct Case {
    std::vector<std::string> words;
    const char* groupName;
    const char* label;
    bool stepped;
  } cases[] = {
      {{"/append", "tran3", netlist}, "tran3", "", false},
      {{"/sweep", "start", "/label", "temp=27", netlist}, "", "temp=27", true},
      {{"/sweep", "finish", netlist}, "", "", false}, // the current group: none here
  };
  for (const Case& c : cases) {
    RunRequest r;
    ASSERT_TRUE(parse(c.words, r)) << messages.text();
    EXPECT_EQ(r.groupName, YString(c.groupName));
    EXPECT_EQ(r.divisionLabel, YString(c.label));
    EXPECT_EQ(r.steppedGroup, c.stepped);
    EXPECT_TRUE(r.sweepGiven || c.words[0] == "/append");
  }
}

TEST_F(RunCommand, CheckBuildsWithoutRunning) {
  const std::string good = files.write("good.cir", "good\nV1 in 0 1\nR1 in 0 1k\n.op\n");
  // V1 and R1 are joined only to each other, and neither node is 0, so the circuit has no ground
  // and the check has to fail.
  const std::string floating = files.write("floating.cir", "floating\nV1 a b 1\nR1 a b 1k\n.op\n");
  EXPECT_EQ(command("Run /check /nolist " + quoted(good)), 0) << messages.text();
  EXPECT_TRUE(getCurrentSimulation()->runDescs().empty()) << "no analysis ran";
  EXPECT_EQ(command("Run /check /nolist " + quoted(floating)), 1);
  EXPECT_NE(console.find("No ground connection found"), std::string::npos) << console;
}

} // namespace

namespace {

// Three runs of a divider with a lower resistor of 1k, 3k and 9k add their
// operating points to one stepped group, whose data file holds all three.
TEST_F(RunCommand, SweptRunsAddTheirStepsToOneGroup) {
  // The order matters: "start" opens the group, "continue" adds to it and "finish" adds the last
  // step and closes it.
  const char* const steps[][2] = {{"start", "1k"}, {"continue", "3k"}, {"finish", "9k"}};
  const std::string data = files.path("steps.raw");
  for (const auto& step : steps) {
    const std::string netlist =
        files.write(std::string("step") + step[1] + ".cir",
                    std::string("divider\nV1 in 0 10\nR1 in mid 1k\nR2 mid 0 ") + step[1] + "\n.op\n");
    // Each step names the same data file, so the later runs must add to it and not replace it.
    ASSERT_EQ(command(std::string("Run /sweep ") + step[0] + " /label \"R2=" + step[1] + "\" /nolist " +
                      quoted(netlist) + " " + quoted(data)),
              0)
        << messages.text();
  }
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(data, raw));
  EXPECT_EQ(raw.flags, "real stepped");
  const std::vector<double>& mid = raw["mid"];
  // One value for each run, in the order they were made: 10 V * 1/2 = 5, 10 V * 3/4 = 7.5 and 10 V
  // * 9/10 = 9.
  ASSERT_EQ(mid.size(), 3u);
  EXPECT_NEAR(mid[0], 5.0, 1e-9);
  EXPECT_NEAR(mid[1], 7.5, 1e-9);
  EXPECT_NEAR(mid[2], 9.0, 1e-9);
  EXPECT_TRUE(vec_GetCurrentGroupName().isEmpty()) << "the last step lets the group go";
}

} // namespace
