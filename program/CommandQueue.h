// The process-wide first-in first-out queue of command texts that every
// executed command passes through.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class CommandQueue {
public:
  CommandQueue();

  // Appends a text; first moves the live texts down to slot 0 when the head
  // has run far ahead of them.
  void push(const YString& text);
  // The oldest text, removed; the empty text when the queue is empty.
  YString pop();
  bool isEmpty() const { return tail_ + 1 == head_; }

  // Slot of the oldest live text, and of the newest (-1 when never filled).
  int head() const { return head_; }
  int tail() const { return tail_; }
  int capacity() const { return static_cast<int>(slots_.size()); }

private:
  void compact();

  std::vector<YString> slots_;
  int head_ = 0;
  int tail_ = -1;
};

// The queue that executeCommand drains.
CommandQueue& processCommandQueue();
