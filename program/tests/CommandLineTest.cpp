// Running the program: the usage text, the stand-alone status window, the
// libraries a console run loads, the restart of a large run, the console's closing line and exit codes,
// and the message file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ProgramRun {
  std::string output;
  std::string errors;
  int exitCode;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string scratchPath(const char* name) {
  return ::testing::TempDir() + "sim-cl-" + std::to_string(getpid()) + "-" + name;
}

// Runs the program with `arguments` and no standard input; `prefix` goes
// before the program (variables of its environment, a command that runs it).
ProgramRun runProgram(const std::string& arguments, const std::string& prefix = "") {
  const std::string errorsPath = scratchPath("stderr");
  const std::string command =
      prefix + "'" + SIM_PROGRAM_PATH + "' " + arguments + " </dev/null 2>'" + errorsPath + "'";
  ProgramRun run{std::string(), std::string(), -1};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe))
    run.output += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.errors = fileText(errorsPath);
  std::remove(errorsPath.c_str());
  return run;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CommandLine, WithoutArgumentsOnlyTheUsage) {
  const ProgramRun run = runProgram("");
  EXPECT_EQ(run.errors, "Usage: SIM [/check] [/list listfile] [/options options] [/nolist] [/k]\n");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitCode, 0);
}

// A stand-alone run in the status window, drawn offscreen: the window runs
// the netlist, shows the messages instead of standard output, ends the
// process when "Close on completion" was ticked in an earlier run, and saves
// its place for the next one.
TEST(CommandLine, TheStatusWindowRunsTheNetlistAndKeepsItsPlace) {
  const std::string folder = scratchPath("window");
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/sim.ini") << "[AsyncSimStatus]\nClose=\nScreenPos=30 20 430 480\n";
  const std::string netlist = folder + "/rc.net";
  std::ofstream(netlist) << "RC step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                            ".tran 0.5m 2m\n.print tran v(out)\n.end\n";
  const ProgramRun run =
      runProgram("/gui 1 /config '" + folder + "' '" + netlist + "'", "QT_QPA_PLATFORM=offscreen timeout 120 ");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  const std::string listing = fileText(folder + "/rc.out");
  EXPECT_NE(listing.find("v(out)"), std::string::npos) << listing;
  const std::string settings = fileText(folder + "/sim.ini");
  EXPECT_NE(settings.find("ScreenPos=30 20 430 480"), std::string::npos) << settings;
  EXPECT_NE(settings.find("ColWidths="), std::string::npos) << settings;

  // A refused command line runs nothing; the window shows why and ends as after a run.
  std::filesystem::remove(folder + "/rc.out");
  const ProgramRun refused = runProgram("/gui 1 /config '" + folder + "' \"$(printf '" + netlist + "\\n_EnterIdle')\"",
                                        "QT_QPA_PLATFORM=offscreen timeout 120 ");
  EXPECT_EQ(refused.exitCode, 0) << refused.errors;
  EXPECT_EQ(refused.output, "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/rc.out"));
  std::filesystem::remove_all(folder);
}

// A console run loads no Qt library: only the modes that show the status
// window load its module, and with it Qt's widgets, and only the modes with
// an event loop load Qt at all.
TEST(CommandLine, AConsoleRunLoadsNoQtLibrary) {
  const std::string folder = scratchPath("console");
  std::filesystem::create_directories(folder);
  const std::string netlist = folder + "/divider.net";
  std::ofstream(netlist) << "Divider\nV1 in 0 1\nR1 in 0 1k\n.op\n.end\n";
  const ProgramRun run = runProgram("'" + netlist + "'", "LD_DEBUG=libs ");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.errors.find("calling init:"), std::string::npos) << "the loader reported nothing";
  for (const char* library : {"libQt5Widgets", "libQt5Gui", "libQt5Core", "simwindow", "simloop"})
    EXPECT_EQ(run.errors.find(library), std::string::npos) << library;
  std::filesystem::remove_all(folder);
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// A large netlist restarts the program once with the allocator asking for
// huge pages when the system grants them only on request; a small one, or an
// environment that already says how the heap is backed, starts once. Only the
// netlist counts: a large data file left by an earlier run, or a large file
// given as a switch's value, does not restart a small run. The loader reports
// each start of the program, and the restarted run ends as any other.
TEST(CommandLine, ALargeNetlistRestartsWithHugePages) {
  const std::string folder = scratchPath("large");
  std::filesystem::create_directories(folder);
  const std::string circuit = "V1 n0 0 1\nR1 n0 n1 1k\nR2 n1 0 3k\n.op\n.end\n";
  std::ofstream(folder + "/small.net") << "Divider\n" << circuit;
  // A netlist is large by its size alone: comment lines make it so.
  const auto writeLarge = [&](const std::string& name) {
    std::ofstream large(folder + "/" + name);
    large << "Divider\n";
    const std::string comment = "* " + std::string(1022, 'c') + "\n";
    for (std::uintmax_t written = 0; written < (std::uintmax_t{8} << 20); written += comment.size())
      large << comment;
    large << circuit;
  };
  writeLarge("large.net");
  std::string setting;
  std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), setting);
  const bool onRequest = setting.find("[madvise]") != std::string::npos;
  struct Case {
    std::string arguments;
    const char* environment;
    int starts;
  };
  const std::string small = "'" + folder + "/small.net'";
  const std::string large = "'" + folder + "/large.net'";
  const std::string old = "'" + folder + "/old.raw'";
  const Case cases[] = {{small, "", 1},
                        {large, "", onRequest ? 2 : 1},
                        {large, "GLIBC_TUNABLES=glibc.malloc.hugetlb=0 ", 1},
                        {small + " " + old, "", 1},
                        {"/gui -1 /list " + old + " " + small, "", 1},
                        {"/gui -1 /nolist " + large + " " + old, "", onRequest ? 2 : 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + c.arguments);
    // The data file or list file of the run before, as large as a large netlist.
    writeLarge("old.raw");
    const ProgramRun run = runProgram(c.arguments, std::string(c.environment) + "LD_DEBUG=libs ");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(countOf(run.errors, "initialize program:"), c.starts) << run.errors.substr(0, 2000);
    EXPECT_TRUE(endsWith(run.output, "Complete\n\n")) << run.output;
  }
  std::filesystem::remove_all(folder);
}

TEST(CommandLine, AFailedConsoleRunStillEndsWithComplete) {
  const std::string missing = scratchPath("missing.net");
  const std::string pause = "\n\n*** Press enter to continue... ***\n";
  struct Case {
    std::string arguments;
    bool pauses;
  };
  // /k pauses only without /gui; the pause reads to the end of the input.
  const Case cases[] = {{missing, false},
                        {"/gui -2 /k " + missing, true},
                        {"/K /display :0 " + missing, true},
                        {"/display :0 " + missing, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = runProgram(c.arguments);
    // The closing line, then the line end of the console status as the run is closed.
    EXPECT_TRUE(endsWith(run.output, (c.pauses ? pause : "") + "Complete\n\n")) << run.output;
    EXPECT_EQ(run.output.find("Press enter") != std::string::npos, c.pauses);
    EXPECT_EQ(run.exitCode, 1);
  }
}

// A console run drops the lines of its deck that the rest of the run does not
// read once the circuit is entered; an error found by the analysis still
// brings the report of every line with a message, with its file and number,
// whether the run has one step or several (which keep the whole deck).
TEST(CommandLine, AnErrorFoundByTheAnalysisStillQuotesTheLinesWithMessages) {
  const std::string folder = scratchPath("late");
  std::filesystem::create_directories(folder);
  const std::string quoted = "late.net (5): .foo bar\n*** Warning *** Unknown control '.foo' ignored\n";
  for (const char* analysis : {".op", ".tran 1u 10u SWEEP repeat 2"}) {
    SCOPED_TRACE(analysis);
    // Two sources across one node make the matrix singular: the analysis fails.
    std::ofstream(folder + "/late.net") << "Sources in parallel\nV1 a 0 1\nV2 a 0 2\nR1 a 0 1k\n.foo bar\n"
                                        << analysis << "\n.end\n";
    const ProgramRun run = runProgram("'" + folder + "/late.net'");
    EXPECT_EQ(run.exitCode, 1);
    const std::size_t error = run.output.find("*** ERROR *** Singular matrix");
    ASSERT_NE(error, std::string::npos) << run.output;
    const std::size_t report = run.output.find("Errors found during the run. Simulation aborted\n" + quoted);
    EXPECT_LT(report, error) << run.output;
  }
  std::filesystem::remove_all(folder);
}

// The command text runs line by line: a line break in an argument would start
// a command of its own.
TEST(CommandLine, AnArgumentWithALineBreakIsRefused) {
  const ProgramRun run = runProgram("\"$(printf 'a.net\\n_EnterIdle')\"");
  EXPECT_EQ(run.output, "*** ERROR *** Argument holds a line break: 'a.net\n_EnterIdle'\nComplete\n\n");
  EXPECT_EQ(run.exitCode, 1);
}

TEST(CommandLine, StatusChannelModeWritesMessagesToTheMessageFileOnly) {
  const std::string messages = scratchPath("messages.txt");
  std::ofstream(messages) << "from an earlier run";
  const ProgramRun run =
      runProgram("/gui 7 /k /stattxrx status /msgfile '" + messages + "' " + scratchPath("missing.net"));
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitCode, 1);
  const std::string written = fileText(messages);
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written.find("earlier"), std::string::npos);
  std::remove(messages.c_str());
}

} // namespace
