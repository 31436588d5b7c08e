// Running the program: without arguments it prints its usage and succeeds;
// a netlist it cannot run is an error with a failing exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
  std::string errors;
  int exitCode;
};

// Runs the program with `arguments`, keeping its standard error only.
ProgramRun runProgram(const std::string& arguments) {
  const std::string command = std::string("'") + SIM_PROGRAM_PATH + "' " + arguments + " 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ProgramRun run{std::string(), -1};
  if (!pipe)
    return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe))
    run.errors += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CommandLine, UsageOrRefusal) {
  struct Case {
    const char* arguments;
    const char* errors;
    int exitCode;
  };
  const Case cases[] = {
      {"", "Usage: SIM [/check] [/list listfile] [/options options] [/nolist] [/k]\n", 0},
      {"circuit.net", "*** ERROR *** Cannot run 'circuit.net': this build has no netlist reader yet\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = runProgram(c.arguments);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

} // namespace
