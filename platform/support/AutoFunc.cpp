// The registry behind AutoFunc; locked, since run threads may fire hooks.
#include "platform/support/AutoFunc.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/support/YString.h"

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<const AutoFunc*> entries;
};
Registry& registry() {
  static Registry r;
  return r;
}
} // namespace

AutoFunc::AutoFunc(const char* hook, AutoFunction function, const char* name)
    : hook_(hook), function_(function), name_(name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.entries.push_back(this);
}

AutoFunc::~AutoFunc() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.entries.erase(std::remove(r.entries.begin(), r.entries.end(), this), r.entries.end());
}

void executeAutoFunction(const char* hook, void* argument) {
  if (!hook)
    return;
  std::vector<AutoFunction> toRun;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const AutoFunc* f : r.entries)
      if (f->hook() && sp_EqualNoCase(f->hook(), hook))
        toRun.push_back(f->function());
  }
  // Run outside the lock: a hook may register or run further hooks.
  for (AutoFunction f : toRun)
    f(argument);
}
