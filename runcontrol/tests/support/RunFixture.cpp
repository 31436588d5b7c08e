// The run fixture of the run-control tests.
#include "runcontrol/tests/support/RunFixture.h"

#include <fstream>
#include <sstream>

#include "runcontrol/SimulationRun.h"
#include "platform/support/AutoFunc.h"
#include "platform/results/ResultStore.h"

// Runs one netlist per call inside the test process and gives back what it produced. The start-up
// hooks come first, then a request ties the netlist and its output files to one base name, and the
// run makes that request the current simulation. The readers rebuild the same paths from that
// name, so they belong after a run.
void RunFixture::SetUpTestSuite() {
  // The static initialiser executes the hooks once per process, although GoogleTest calls this
  // function for each derived suite.
  static const bool started = [] {
    for (const char* hook : {"Init", "InitCli", "PostInit", "PostInit2"})
      executeAutoFunction(hook);
    return true;
  }();
  (void)started;
}

void RunFixture::TearDown() {
  destroyCurrentSimulation(false);
  vec_DestroyAllGroups();
}

RunRequest RunFixture::requestFor(const std::string& name, const std::string& netlist) {
  RunRequest request;
  request.netlistPath = files.write(name + ".cir", netlist);
  request.listFile = files.path(name + ".out");
  request.dataFile = files.path(name + ".raw");
  request.outputDir = files.folder();
  request.local = true;
  return request;
}

int RunFixture::run(const RunRequest& request) {
  Simulation* simulation = createCurrentSimulation(request);
  // GoogleTest allows one stdout capture at a time, so it must end before the next run.
  testing::internal::CaptureStdout();
  const int result = runSimulation(simulation, false, false, messages);
  console = testing::internal::GetCapturedStdout();
  return result;
}

std::string RunFixture::listFile(const std::string& name) const {
  std::ifstream file(files.path(name + ".out"));
  std::stringstream text;
  // A file that cannot be opened adds nothing, and the result is an empty string.
  text << file.rdbuf();
  return text.str();
}

RawFileContents RunFixture::rawFile(const std::string& name) const {
  RawFileContents contents;
  EXPECT_TRUE(readRawFile(files.path(name + ".raw"), contents)) << name;
  return contents;
}
