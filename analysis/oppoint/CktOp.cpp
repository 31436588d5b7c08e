// Alternation of the analogue operating point with the co-simulators.
#include "analysis/oppoint/CktOp.h"

#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/SimEventLog.h"
#include "analysis/oppoint/OperatingPoint.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"

namespace {

// Repeats the whole operating-point solve, following each successful one with an exchange with the
// event-driven simulators, until they report settled and the Verilog flag is still set after the
// pass. Each side has its own pass limit, and the loop goes on while either is unsettled and
// within its limit. The state a pass works on lies in the circuit: the pass number, the active
// flag and verilogConverged are written anew before each solve.
constexpr int kEventNewEvtOp = 15;

int instancesOf(Circuit* circuit, int type) {
  int count = 0;
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      ++count;
  return count;
}

// Passes allowed for the Verilog side: the option, else one per instance of
// the Verilog device type (every instance when that type is not installed).
int verilogPassLimit(Circuit* circuit) {
  if (circuit->optionBlock->VerilogNumOpAlternations > 0)
    return circuit->optionBlock->VerilogNumOpAlternations;
  const int verilogType = circuit->deviceDatabase->findDevice("vqza");
  // The lookup result is range-checked because instancesOf indexes modelLists with it unchecked.
  if (verilogType >= 0 && verilogType < circuit->numDeviceTypes)
    return instancesOf(circuit, verilogType);
  int count = 0;
  for (int type = 0; type < circuit->numDeviceTypes; ++type)
    count += instancesOf(circuit, type);
  return count;
}

} // namespace

int CKTop(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations,
          bool notifyStart, bool junctionStart, bool extraIteration, double value) {
  if (notifyStart)
    CKTextSimOpStart(circuit);
  double eventLimit = 0.0;
  // If no statistic is delivered the limit stays 0, and the event side then asks for no pass
  // beyond the first.
  CKTextSimGetStatistic(circuit, "maxOpAlternations", &eventLimit);
  // The Verilog pass limit counts instances, so it is found only when a pass
  // leaves the Verilog side unsettled (never in a circuit without one).
  int verilogLimit = -1;
  // First asked at pass 1, as pass 0 runs unconditionally. With a limit of 3, passes 0, 1 and 2
  // may run; a limit of 0 or 1 allows no repeat. The limit is kept after the first count, even
  // when it is 0.
  auto verilogPassDue = [&](int pass) {
    if (circuit->verilogConverged)
      return false;
    if (verilogLimit < 0)
      verilogLimit = verilogPassLimit(circuit);
    return pass < verilogLimit;
  };

  circuit->verilogConverged = false;
  bool eventSettled = false;
  int result = OK;
  for (int pass = 0; pass == 0 || (pass < eventLimit && !eventSettled) || verilogPassDue(pass); ++pass) {
    const int initMode = junctionStart ? 2 : (circuit->optionBlock->noPred ? 1 : 5);
    circuit->opAlternation = pass;
    circuit->opPassActive = true;
    // Set before the solve, so a pass counts as settled for Verilog unless something during it
    // clears the flag.
    circuit->verilogConverged = true;
    result = runOperatingPoint(circuit, context, simulation, mode, maxIterations, initMode, extraIteration);
    // The exchange needs a converged analogue solution, so a failed solve skips it and leaves
    // eventSettled as the previous pass set it.
    if (result == OK && !CKTextSimOpIterate(circuit, &eventSettled, value))
      result = ER_GENERAL;
    // A solve that returns OK still fails the operating point if errors were listed.
    if (result == OK && CKThasErrors(circuit))
      result = ER_GENERAL;
    if (result != OK || (eventSettled && circuit->verilogConverged))
      break;
    logSimEvent(circuit, kEventNewEvtOp, false, YString(pass));
  }

  // Reached with OK only when both sides settled or the passes ran out. With an event limit of 3
  // and Verilog settled, an event side unsettled after pass 2 ends here.
  if (result == OK && !eventSettled) {
    CKTwriteError(circuit, "Too many analog/event-driven solution iterations\nThis may be due to an unstable "
                           "feedback loop e.g. an oscillator\nUse an \"Initial Condition\" to break loop during DC "
                           "bias calculation");
    std::vector<YString> unsettled;
    CKTextSimOpReport(circuit, &unsettled);
    for (const YString& node : unsettled)
      CKTwriteError(circuit, "Convergence problem at event driven node '%s'", node);
    result = ER_GENERAL;
  }
  // The event failure above has already changed result, so only one of the two messages is
  // written.
  if (result == OK && !circuit->verilogConverged) {
    CKTwriteError(circuit, "Too many analog/Verilog solution iterations\nThis may be due to an unstable feedback "
                           "loop e.g. an oscillator\nUse an \"Initial Condition\" to break loop during DC bias "
                           "calculation");
    result = ER_GENERAL;
  }
  return result;
}

int CKTopForJob(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations) {
  return CKTop(circuit, context, simulation, mode, maxIterations, true, true, false, 0.0);
}

int CKTopForSweep(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations,
                  bool extraIteration, double value) {
  return CKTop(circuit, context, simulation, mode, maxIterations, mode == 4, false, extraIteration, value);
}
