// The process-wide id counter and registry of expression objects. Several run
// threads build circuits at once, so the counter is atomic and the registry
// locked.
#include "kernel/expr/ExpressionObject.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
  std::atomic<std::uint32_t> lastId{0};
  std::mutex mutex;
  std::unordered_map<std::uint32_t, ExpressionObject*> objects{101};
};

// Never destroyed: objects of static lifetime may leave it at exit.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

} // namespace

ExpressionObject::ExpressionObject() : id(registry().lastId.fetch_add(1, std::memory_order_relaxed) + 1) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.objects[id] = this;
}

ExpressionObject::~ExpressionObject() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.objects.erase(id);
}

ExpressionObject* ExpressionObject::findById(std::uint32_t id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.objects.find(id);
  return it == r.objects.end() ? nullptr : it->second;
}
