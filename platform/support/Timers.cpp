// The process-wide list of named timers.
#include "platform/support/Timers.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/support/Seconds.h"

namespace {

// Timers enter a process-wide list as they are constructed and leave it as they are destroyed, and
// a scope object adds the seconds it lived to one of them. One mutex guards the list together with
// the count and total of each timer, so a report or a reset never meets a half-made addition. It
// is not recursive, so code that holds it must not call functions that lock it, such as total().
std::mutex& listLock() {
  static std::mutex lock;
  return lock;
}

std::vector<QzTimer*>& timerList() {
  static std::vector<QzTimer*> timers;
  return timers;
}

} // namespace

QzTimer::QzTimer(const char* name) : name_(name) {
  std::lock_guard<std::mutex> hold(listLock());
  timerList().push_back(this);
}

QzTimer::~QzTimer() {
  std::lock_guard<std::mutex> hold(listLock());
  std::vector<QzTimer*>& timers = timerList();
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void QzTimer::add(double seconds) {
  std::lock_guard<std::mutex> hold(listLock());
  total_ += seconds;
  ++count_;
}

double QzTimer::total() const {
  std::lock_guard<std::mutex> hold(listLock());
  return total_;
}

long QzTimer::count() const {
  std::lock_guard<std::mutex> hold(listLock());
  return count_;
}

// The timer must outlive the scope, whose destructor still adds to it.
QzTimerScope::QzTimerScope(QzTimer& timer) : timer_(timer), started_(seconds()) {}

QzTimerScope::~QzTimerScope() { timer_.add(seconds() - started_); }

std::vector<QzTimer*> sp_ListTimers() {
  std::lock_guard<std::mutex> hold(listLock());
  // The list is copied under the lock, but its pointers hold only while their timers exist.
  return timerList();
}

void sp_PrintTimers(std::ostream& out) {
  std::lock_guard<std::mutex> hold(listLock());
  for (const QzTimer* timer : timerList()) {
    char line[160];
    std::snprintf(line, sizeof line, "%-32s %10ld %14.6f s\n", timer->name_.c_str(), timer->count_, timer->total_);
    out << line;
  }
}

void clearQzTimers() {
  std::lock_guard<std::mutex> hold(listLock());
  for (QzTimer* timer : timerList()) {
    timer->total_ = 0.0;
    timer->count_ = 0;
  }
}
