// The argument values of a multi-argument built-in call (a CallN node),
// evaluated in the precision of the evaluation: every argument, only the
// branch that a condition selects, or the first and the last.
#pragma once

#include <cstdint>

#include "kernel/expr/EvalContext.h"

enum class ArgumentCollectMode : std::int32_t { CollectAll = 0, CollectConditional = 1, CollectFirstLast = 2 };

template <class T>
class CallArguments {
public:
  static constexpr int InlineSlots = 256;

  CallArguments() = default;
  ~CallArguments();
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  // Slots in argument order; slots of arguments that were not evaluated hold 0.
  T* values = inlineValues;
  std::int32_t count = 0;
  // Code of the last argument evaluation (0 success).
  std::int32_t lastCode = 0;

  // The value at `position`, or `fallback` past the last slot.
  T at(int position, T fallback) const { return position < count ? values[position] : fallback; }

  // Slots for `slots` values, all 0: the inline ones, or beyond them a buffer
  // of this thread that is kept for the next call, so that evaluation
  // allocates nothing once it has run.
  void reserve(std::int32_t slots);

private:
  T inlineValues[InlineSlots];
  bool leased_ = false;
};

// Evaluates the arguments of `call` into `out`. A failing argument stops
// CollectAll and CollectFirstLast; its code is kept in `lastCode` and in the
// context, which makes the call fail with it (see evalCallN).
template <class T>
void collectCallArguments(CallArguments<T>& out, const INPparseNode* call, EvalContext& context,
                          ArgumentCollectMode mode);

// An argument that holds a number (a state index, a mode, a table's
// identifier) truncated to an integer; -1 for a value no int32 holds.
template <class T>
std::int32_t truncatedArgument(T value) {
  if (!(value > T(-2147483648.0) && value < T(2147483648.0)))
    return -1;
  return static_cast<std::int32_t>(value);
}

// The argument nodes of a call by position, the first `maxPositions` of
// them; returns the number of arguments.
int callArgumentNodes(INPparseNode* call, INPparseNode** out, int maxPositions);
