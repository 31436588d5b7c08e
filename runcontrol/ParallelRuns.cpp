// Parallel runs: one simulation per netlist, each on its own thread.
#include "runcontrol/ParallelRuns.h"

#include <filesystem>
#include <list>
#include <memory>
#include <thread>

#include "runcontrol/RunCommand.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/SimulationRun.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/support/MessageHandler.h"
#include "platform/results/ResultStore.h"

namespace {

// Runs one simulation on the calling thread, as that thread's current
// simulation; the run's messages stay with it.
void runOnThread(Simulation* simulation) {
  ActiveSimulationScope active(simulation);
  StringMessageHandler messages;
  runSimulation(simulation, false, false, messages);
}

} // namespace

int runNetlistsInParallel(const std::vector<YString>& netlistPaths, MessageHandler&) {
  RunDepthScope depth;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  // Results stay in this process: no front end holds them.
  RunRequest request;
  request.local = true;
  SimulatorStatusInterface quiet;
  std::list<std::unique_ptr<Simulation>> simulations;
  for (const YString& path : netlistPaths) {
    request.netlistPath = path;
    request.outputDir = YString(std::filesystem::path(path.str()).parent_path().string());
    simulations.push_front(std::make_unique<Simulation>(request, &quiet));
  }
  std::list<std::thread> threads;
  for (auto it = simulations.rbegin(); it != simulations.rend(); ++it)
    threads.emplace_back(runOnThread, it->get());
  for (std::thread& thread : threads)
    thread.join();
  vec_DestroyAllGroups();
  simulations.clear();
  if (!folder.empty())
    std::filesystem::current_path(folder, error);
  return 0;
}
