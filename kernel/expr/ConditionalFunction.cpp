// if and iff: only the branch that the condition selects is evaluated; with a
// slew mode the output keeps its history in the state vectors, so that its
// rate of change can be limited or a step reported to the transient analysis.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/CallArguments.h"
#include "kernel/expr/ExpressionServices.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ImplForms.h"
#include "kernel/expr/MultiArgumentFunctions.h"
#include "kernel/expr/ParserState.h"
#include "kernel/expr/ProbeReport.h"
#include "kernel/expr/StateHistory.h"

namespace {

// The call's fifth argument holds one of these: prepareIfMode writes it and BuiltinIf reads it
// back. Modes above 0 are the ones that use the state words.
enum IfSlewMode : std::int32_t { IfSlewNone = 0, IfSlewLimit = 1, IfSlewDetect = 2, IfStepDetect = 3 };

constexpr int IfStateWords = 3; // output, its time, the branch taken
constexpr std::uint32_t TransientOperatingPoint = 0x20;
constexpr std::int32_t TransientAnalysis = 2;

// The branch flag in the third word: the double and 80-bit forms set its
// first byte, the binary128 form writes the whole word as an integer.
template <class T>
void storeBranch(double* word, bool above) {
  if constexpr (std::is_same_v<T, Quad>) {
    const std::int64_t flag = above ? 1 : 0;
    std::memcpy(word, &flag, sizeof flag);
  } else {
    // The other seven bytes of the word keep what they held, so in these forms only the first byte
    // carries the flag.
    const unsigned char flag = above ? 1 : 0;
    std::memcpy(word, &flag, 1);
  }
}

const char* ownerName(const EvalContext& context) {
  if (!context.tree || context.tree->contextName.isEmpty())
    return nullptr;
  return context.tree->contextName.c_str();
}

// The arguments are condition, value if true, value if false, slew rate, mode and state index. A
// derivative index is the argument's position plus one.
struct BuiltinIf {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    CallArguments<T> arguments;
    collectCallArguments(arguments, node, context, ArgumentCollectMode::CollectConditional);
    const T condition = arguments.at(0, 0);
    // This must stay the same test as in collectConditional: the branch not selected there was
    // never evaluated and its slot holds 0. A NaN condition selects the second branch in both
    // places.
    const bool above = condition > 0;
    const T slew = arguments.at(3, 0);
    const std::int32_t mode = truncatedArgument(arguments.at(4, 0));
    // With fewer than three arguments nothing is collected, the condition reads as 0 and the
    // result is the fallback 1.
    T y = above ? arguments.at(1, -1) : arguments.at(2, 1);
    bool limited = false;
    T slope = 0;
    Circuit* circuit = context.circuit;
    const StateRun run = mode > 0 ? CKTstateRun(circuit, static_cast<double>(arguments.at(5, -1)), IfStateWords)
                                  : StateRun{};
    if (run) {
      // Rates are judged only in the transient analysis proper. The words are still written below
      // in other cases, which gives later points a value to compare with.
      if (circuit->analysisMode == TransientAnalysis && !(circuit->mode & TransientOperatingPoint)) {
        const double before = run.previous[0];
        if ((mode == IfSlewLimit || mode == IfSlewDetect) && slew > 0) {
          const double dt = circuit->time - run.previous[1];
          // Without a positive time step the rate counts as 0, so nothing is divided by zero and
          // neither limit is met.
          const double rate = dt > 0 ? static_cast<double>((y - static_cast<T>(before)) / static_cast<T>(dt)) : 0.0;
          const double limit = static_cast<double>(slew);
          // With a previous output of 1, a slew of 2 and a step of 0.5, a target of 5 has rate 8;
          // the output becomes 1 + 2 * 0.5 = 2.
          if (mode == IfSlewLimit && rate > limit) {
            y = static_cast<T>(before) + slew * static_cast<T>(dt);
            limited = true;
            // The limited output is the previous one plus slew times dt, so its derivative by the
            // slew argument is dt, or -dt when falling.
            slope = static_cast<T>(dt);
          } else if (mode == IfSlewLimit && rate < -limit) {
            y = static_cast<T>(before) - slew * static_cast<T>(dt);
            limited = true;
            slope = -static_cast<T>(dt);
          } else if (mode == IfSlewDetect && (rate > limit || rate < -limit)) {
            // Detection leaves the output as it is and only reports the jump.
            CKTsignalDiscontinuity(circuit, ownerName(context));
          }
        } else if (mode == IfStepDetect && y != static_cast<T>(before)) {
          CKTsignalDiscontinuity(circuit, ownerName(context));
        }
      }
      // The limited output is stored, not the target, so the next point continues the ramp from
      // the value actually reached.
      run.now[0] = static_cast<double>(y);
      run.now[1] = circuit->time;
      storeBranch<T>(&run.now[2], above);
    }
    if (node->serial > 0 && context.probeSink && probesWanted(circuit))
      reportProbeValue(context, node, above ? 1.0 : 0.0, formatProbeName(circuit, node->name, "_test"));
    switch (derivative) {
    case 0:
      return y;
    // While the rate is limited the output no longer follows the branch value, so both branch
    // derivatives are 0 and only the slew derivative remains.
    case 2:
      return above && !limited ? 1 : 0;
    case 3:
      return !above && !limited ? 1 : 0;
    case 4:
      return slope;
    default:
      return 0;
    }
  }
};

} // namespace

const CallNImpl implIf = callNImplOf<BuiltinIf>();

// Chooses the slew mode once at set-up and writes mode, rate and state index into the call's own
// constant arguments, where each evaluation reads them. A call with fewer than five arguments is
// left unchanged.
bool prepareIfMode(Circuit* circuit, ParserState& state, INPparseNode* node, std::int32_t* stateWords, std::uint8_t,
                   std::int32_t*, std::int32_t sourceKind, ExpressionProbeSink* probes) {
  INPparseNode* arguments[6] = {};
  const int count = callArgumentNodes(node, arguments, 6);
  if (count < 5 || !circuit || !circuit->optionBlock)
    return true;
  const OptionBlock& options = *circuit->optionBlock;
  double discontinuous = options.discontinuousIfSlewRate;
  // A rate given for the kind of driven quantity replaces the general one, but only if it is above
  // 0.
  if (sourceKind == 0 && options.discontinuousIfSlewRate_V > 0)
    discontinuous = options.discontinuousIfSlewRate_V;
  else if (sourceKind == 1 && options.discontinuousIfSlewRate_I > 0)
    discontinuous = options.discontinuousIfSlewRate_I;
  const double maxRate = options.maxIfSlewRate;
  const double minLteTime = options.minDiscontinuousLteTime;
  INPparseNode* slewArgument = arguments[3];
  const bool slewConstant = slewArgument && slewArgument->isConstant();
  const double slew = slewConstant ? slewArgument->value : 0;
  const bool constantBranches = arguments[1] && arguments[1]->isConstant() && arguments[2] &&
                                arguments[2]->isConstant();
  IfSlewMode mode = IfSlewNone;
  // A slew that is not constant cannot be judged yet, so limiting is chosen and evaluation checks
  // its sign. In all later branches the slew argument is therefore a constant node and may be
  // overwritten.
  if (!slewConstant || slew > 0) {
    mode = IfSlewLimit;
  } else if (constantBranches && discontinuous > 0) {
    mode = IfSlewLimit;
    double rate = discontinuous;
    if (options.convergenceScatter != 0) {
      // Spread the rates of the circuit's conditionals a little, by their text.
      const auto hash = static_cast<std::uint32_t>(state.textHash());
      // The hash term runs from -16384 to 16383 and 0x1p-14 scales it to between -1 and just below
      // 1; a scatter of 0.1 thus moves the rate by at most a tenth.
      rate += 0x1p-14 * options.convergenceScatter * discontinuous * (static_cast<double>(hash % 32768) - 16384);
    }
    slewArgument->value = rate;
  } else if (constantBranches && minLteTime > 0) {
    mode = IfStepDetect;
    slewArgument->value = 0;
  } else if (maxRate > 0 && minLteTime > 0) {
    mode = IfSlewDetect;
    slewArgument->value = maxRate;
  }
  if (arguments[4] && arguments[4]->isConstant())
    arguments[4]->value = mode;
  if (count >= 6 && arguments[5] && arguments[5]->isConstant()) {
    // With the counter at 10, a slew mode takes words 10 to 12 and leaves it at 13. A call kept
    // only for probes takes one word, and -1 means no words.
    if (stateWords && (mode > 0 || probesWanted(circuit))) {
      arguments[5]->value = *stateWords;
      *stateWords += mode > 0 ? IfStateWords : 1;
    } else {
      arguments[5]->value = -1;
    }
  }
  if (probes && probesWanted(circuit))
    registerNodeProbe(circuit, probes, node, formatProbeName(circuit, node->name, "_test"));
  return true;
}
