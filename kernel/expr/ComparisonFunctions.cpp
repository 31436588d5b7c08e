// min_d and max_d with their selector derivatives, and the comparisons lt,
// gt, le and ge, which keep the difference of their operands in the state
// vectors and ask the transient analysis for a time point where it changed
// sign between two points.
#include <algorithm>
#include <cstring>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/CallArguments.h"
#include "kernel/expr/ExpressionServices.h"
#include "kernel/expr/ImplForms.h"
#include "kernel/expr/MultiArgumentFunctions.h"
#include "kernel/expr/ParserState.h"
#include "kernel/expr/ProbeReport.h"
#include "kernel/expr/StateHistory.h"

namespace {

enum CompareOp : std::int32_t { CompareLt = 0, CompareLe = 1, CompareGt = 2, CompareGe = 3 };

template <class T>
bool compareHolds(CompareOp op, T d) {
  switch (op) {
  case CompareLt:
    return d < 0;
  case CompareLe:
    return d <= 0;
  case CompareGt:
    return d > 0;
  case CompareGe:
    return d >= 0;
  }
  return false;
}

// The comparison's difference in the precision's own cell: one double word,
// or one 16-byte cell (two words) in 80-bit and binary128.
template <class T>
constexpr int differenceWords() {
  return sizeof(T) <= sizeof(double) ? 1 : 2;
}

template <class T>
T builtinCompare(EvalContext& context, const INPparseNode* node, std::int32_t derivative, CompareOp op) {
  if (derivative != 0)
    return 0;
  CallArguments<T> arguments;
  collectCallArguments(arguments, node, context, ArgumentCollectMode::CollectAll);
  const T a = arguments.at(0, 0);
  const T b = arguments.at(1, 0);
  T tolerance = arguments.at(2, 0);
  const T stateIndex = arguments.at(3, -1);
  Circuit* circuit = context.circuit;
  if (tolerance == 0)
    tolerance = circuit ? static_cast<T>(circuit->optionBlock->relopThreshTimeTol) : widen<T>(1e-12);
  const T d = a - b;
  const bool holds = compareHolds(op, d);
  if (const StateRun run = CKTstateRun(circuit, static_cast<double>(stateIndex), differenceWords<T>())) {
    T previous;
    std::memcpy(run.now, &d, sizeof d);
    std::memcpy(&previous, run.previous, sizeof previous);
    if (holds != compareHolds(op, previous) && tolerance > 0 && d != previous) {
      // Time since the estimated crossing, from the two differences.
      double elapsed = static_cast<double>(static_cast<T>(circuit->timeStep) * d / (d - previous));
      if (elapsed > static_cast<double>(tolerance)) {
        elapsed = std::min(elapsed, 0.9 * circuit->timeStep);
        CKTrequestTempBreak(circuit, circuit->time - elapsed);
      }
    }
  }
  return holds ? 1 : 0;
}

template <CompareOp Op>
struct BuiltinComparison {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    return builtinCompare<T>(context, node, derivative, Op);
  }
};

// The smaller (max_d: the larger) of two values; derivative index 1 and 2
// select the argument that gave the value.
template <bool Larger>
struct BuiltinChoice {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    CallArguments<T> arguments;
    collectCallArguments(arguments, node, context, ArgumentCollectMode::CollectAll);
    const T a = arguments.at(0, 0);
    const T b = arguments.at(1, 0);
    const bool firstChosen = Larger ? a > b : b > a;
    T result = 0;
    switch (derivative) {
    case 0:
      result = (Larger ? b < a : a < b) ? a : b;
      break;
    case 1:
      result = (Larger ? a > b : a < b) ? 1 : 0;
      break;
    case 2:
      result = (Larger ? !(a > b) : !(b > a)) ? 1 : 0;
      break;
    default:
      break;
    }
    reportProbeValue(context, node, firstChosen ? 1.0 : 2.0);
    return result;
  }
};

} // namespace

const CallNImpl implMinD = callNImplOf<BuiltinChoice<false>>();
const CallNImpl implMaxD = callNImplOf<BuiltinChoice<true>>();
const CallNImpl implCompareLt = callNImplOf<BuiltinComparison<CompareLt>>();
const CallNImpl implCompareGt = callNImplOf<BuiltinComparison<CompareGt>>();
const CallNImpl implCompareLe = callNImplOf<BuiltinComparison<CompareLe>>();
const CallNImpl implCompareGe = callNImplOf<BuiltinComparison<CompareGe>>();

bool prepareChoiceProbe(Circuit* circuit, ParserState&, INPparseNode* node, std::int32_t*, std::uint8_t,
                        std::int32_t*, std::int32_t, ExpressionProbeSink* probes) {
  if (probes && probesWanted(circuit))
    registerNodeProbe(circuit, probes, node, CKTinternName(circuit, node->name.c_str()));
  return true;
}

bool prepareCompareState(Circuit* circuit, ParserState&, INPparseNode* node, std::int32_t* stateWords,
                         std::uint8_t, std::int32_t*, std::int32_t, ExpressionProbeSink*) {
  INPparseNode* arguments[6] = {};
  const int count = callArgumentNodes(node, arguments, 6);
  if (count < 4 || !arguments[3] || !arguments[3]->isConstant())
    return true;
  // Without a counter the call keeps no history: -1 reserves no words.
  if (!stateWords) {
    arguments[3]->value = -1;
    return true;
  }
  arguments[3]->value = *stateWords;
  *stateWords += circuit && circuit->precisionMode != 0 ? 2 : 1;
  return true;
}
