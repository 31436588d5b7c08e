// Argument collection of the multi-argument built-ins. Lists are left-nested:
// a link's right operand is its last argument and its left operand the rest,
// so a walk from the top link meets the arguments from the last to the first.
#include "kernel/expr/CallArguments.h"

#include <algorithm>
#include <vector>

#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/ExpressionParser.h"

namespace {

// Buffers of one thread for calls with more arguments than the inline slots,
// one per nesting depth of such calls, kept between evaluations.
template <class T>
struct ArgumentScratch {
  std::vector<std::vector<T>> buffers;
  std::size_t depth = 0;
};

template <class T>
ArgumentScratch<T>& argumentScratch() {
  thread_local ArgumentScratch<T> scratch;
  return scratch;
}

// The argument at each position from the last to the first, with its position.
template <class Node, class Visit>
void walkArguments(Node* list, int count, Visit&& visit) {
  Node* link = list;
  for (int position = count - 1; position >= 0 && link; --position) {
    const bool isLink = link->kind == ArgumentList;
    if (!visit(position, isLink ? link->right : link))
      return;
    link = isLink ? link->left : nullptr;
  }
}

template <class T>
std::int32_t evaluateArgument(const INPparseNode* argument, T* out, EvalContext& context) {
  if (!argument)
    return 0;
  const std::int32_t code = evaluateNodeAs(argument, out, context);
  if (code != 0 && context.argumentCode == 0)
    context.argumentCode = code;
  return code;
}

// Condition first, then only the branch it selects, then the arguments
// after the branches (at most six positions are kept).
template <class T>
void collectConditional(CallArguments<T>& out, const INPparseNode* list, int count, EvalContext& context) {
  if (count < 3)
    return;
  constexpr int Kept = 6;
  const INPparseNode* byPosition[Kept] = {};
  walkArguments(list, count, [&](int position, const INPparseNode* argument) {
    if (position < Kept)
      byPosition[position] = argument;
    return true;
  });
  out.lastCode = evaluateArgument(byPosition[0], &out.values[0], context);
  const int branch = out.values[0] > 0 ? 1 : 2;
  out.lastCode = evaluateArgument(byPosition[branch], &out.values[branch], context);
  for (int position = 3; position < std::min(count, Kept); ++position)
    out.lastCode = evaluateArgument(byPosition[position], &out.values[position], context);
}

} // namespace

template <class T>
CallArguments<T>::~CallArguments() {
  if (leased_)
    --argumentScratch<T>().depth;
}

template <class T>
void CallArguments<T>::reserve(std::int32_t slots) {
  count = slots;
  if (slots <= InlineSlots) {
    values = inlineValues;
  } else {
    ArgumentScratch<T>& scratch = argumentScratch<T>();
    if (scratch.buffers.size() <= scratch.depth)
      scratch.buffers.emplace_back();
    std::vector<T>& buffer = scratch.buffers[scratch.depth++];
    buffer.resize(static_cast<std::size_t>(slots));
    values = buffer.data();
    leased_ = true;
  }
  std::fill_n(values, slots, T(0));
}

template <class T>
void collectCallArguments(CallArguments<T>& out, const INPparseNode* call, EvalContext& context,
                          ArgumentCollectMode mode) {
  const INPparseNode* list = call->left;
  const int count = countArguments(list);
  out.lastCode = 0;
  out.reserve(mode == ArgumentCollectMode::CollectFirstLast ? 2 : count);
  if (mode == ArgumentCollectMode::CollectConditional) {
    collectConditional(out, list, count, context);
    return;
  }
  const bool firstLast = mode == ArgumentCollectMode::CollectFirstLast;
  walkArguments(list, count, [&](int position, const INPparseNode* argument) {
    T value = 0;
    out.lastCode = evaluateArgument(argument, &value, context);
    if (out.lastCode != 0)
      return false;
    if (!firstLast)
      out.values[position] = value;
    if (firstLast && position == count - 1)
      out.values[1] = value;
    if (firstLast && position == 0)
      out.values[0] = value;
    return true;
  });
}

int callArgumentNodes(INPparseNode* call, INPparseNode** out, int maxPositions) {
  const int count = countArguments(call->left);
  walkArguments(call->left, count, [&](int position, INPparseNode* argument) {
    if (position < maxPositions)
      out[position] = argument;
    return true;
  });
  return count;
}

template class CallArguments<double>;
template class CallArguments<Real80>;
template class CallArguments<Quad>;
template void collectCallArguments(CallArguments<double>&, const INPparseNode*, EvalContext&, ArgumentCollectMode);
template void collectCallArguments(CallArguments<Real80>&, const INPparseNode*, EvalContext&, ArgumentCollectMode);
template void collectCallArguments(CallArguments<Quad>&, const INPparseNode*, EvalContext&, ArgumentCollectMode);
