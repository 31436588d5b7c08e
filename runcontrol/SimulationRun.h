// The spine of a run: the netlist read under the process-wide netlist lock,
// then the analysis cards one after another (circuit build, run descriptor,
// job), post-processing and the run statistics.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/support/YString.h"

class MessageHandler;
class RunContext;
struct RunRequest;
class Simulation;

// The options of one runAnalyses call.
struct RunOptions {
  bool section = false;     // append to the list file under a boxed title
  bool restartLast = false; // past the last card, step back to it
  bool debug = false;
  YString sectionTitle;
  YString analysis;         // one card to run instead of the deck's analysis lines
  std::vector<YString> extraLines;
};

// True when the netlist was read. The definitions that the library pass
// imports are copied to `importedModels` when it is given.
bool readNetlist(Simulation* simulation, bool quiet, MessageHandler& handler, std::FILE* importedModels = nullptr);
// A RunResult.
int runSimulation(Simulation* simulation, bool check, bool debug, MessageHandler& handler,
                  std::FILE* importedModels = nullptr);
int runAnalyses(Simulation* simulation, bool fresh, MessageHandler& handler, const RunOptions& options);
// The analysis cards from the current one on; inside an optimisation the
// post-process lines are left to the optimiser loop.
int runAnalysisLoop(Simulation* simulation, bool fresh, RunContext& context, bool* firstBuild,
                    MessageHandler& handler, const RunOptions& options, bool insideOptimiser = false);
// The analysis cards once per trial of the optimisation, until it ends.
int runOptimiserLoop(Simulation* simulation, bool fresh, RunContext& context, bool* firstBuild,
                     MessageHandler& handler, const RunOptions& options);
// Continues the transient of the current card to a new stop time, after a
// pause or after it completed: a failure when there is no circuit, the stop
// time cannot be set (no transient, or not past the present time) or a
// device of the circuit cannot restart; else the run's result.
int restartTransient(Simulation* simulation, double stopTime, MessageHandler& handler);
// Makes the request the current simulation and checks its circuit.
int runCheckOnRequest(const RunRequest& request, MessageHandler& handler);
// Reads and checks the netlist as a new current simulation, writing the
// definitions it imports from libraries to `output`; true when the circuit
// was built without errors.
bool writeImportedModelsRun(const YString& netlistPath, std::FILE* output, MessageHandler& handler);
// Runs the job of the circuit built last: 0 completed, 1 failed, 2 paused,
// 3 convergence failure.
int executeAnalysis(Simulation* simulation, RunContext& context, bool fresh, MessageHandler& handler);
