// The command queue: a growable array with a head and a tail index, compacted
// when the head has moved far past the few texts still live.
#include "program/CommandQueue.h"

namespace {
constexpr int kInitialSlots = 10;
constexpr int kCompactAfterHead = 32;
} // namespace

CommandQueue::CommandQueue() : slots_(kInitialSlots) {}

void CommandQueue::compact() {
  const int live = tail_ + 1 - head_;
  for (int i = 0; i < live; ++i)
    slots_[i] = slots_[head_ + i];
  for (int i = live; i <= tail_; ++i)
    slots_[i] = YString();
  tail_ -= head_;
  head_ = 0;
}

void CommandQueue::push(const YString& text) {
  const int live = tail_ + 1 - head_;
  if (head_ > kCompactAfterHead && live > 0 && head_ / live > 2)
    compact();
  ++tail_;
  if (tail_ >= capacity())
    slots_.resize(static_cast<std::size_t>(tail_ + 1 + capacity() / 2));
  slots_[tail_] = text;
}

YString CommandQueue::pop() {
  if (isEmpty())
    return YString();
  YString text = slots_[head_];
  slots_[head_] = YString();
  ++head_;
  if (isEmpty()) {
    head_ = 0;
    tail_ = -1;
  }
  return text;
}

CommandQueue& processCommandQueue() {
  static CommandQueue queue;
  return queue;
}
