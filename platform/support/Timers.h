// Named timers that accumulate wall-clock seconds, kept in a process-wide
// list while they exist, and the scope that times a block with one of them.
#pragma once

#include <ostream>
#include <vector>

#include "platform/support/YString.h"

// Writes one line per timer that exists, in the order they were made: its
// name, how often it ran and its total seconds.
void sp_PrintTimers(std::ostream& out);
// Sets the count and the total of every timer that exists back to zero.
void clearQzTimers();

class QzTimer {
public:
  explicit QzTimer(const char* name);
  ~QzTimer();
  QzTimer(const QzTimer&) = delete;
  QzTimer& operator=(const QzTimer&) = delete;

  void add(double seconds);
  const YString& name() const { return name_; }
  double total() const;
  long count() const;

private:
  friend void sp_PrintTimers(std::ostream& out);
  friend void clearQzTimers();

  YString name_;
  double total_ = 0.0;
  long count_ = 0;
};

// Adds the seconds between its construction and destruction to the timer.
class QzTimerScope {
public:
  explicit QzTimerScope(QzTimer& timer);
  ~QzTimerScope();
  QzTimerScope(const QzTimerScope&) = delete;
  QzTimerScope& operator=(const QzTimerScope&) = delete;

private:
  QzTimer& timer_;
  double started_;
};

// The timers that exist now, in the order they were made.
std::vector<QzTimer*> sp_ListTimers();
