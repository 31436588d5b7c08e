// The co-simulator registry: filled once at start-up, read by every circuit.
#include "kernel/ExtSimRegistry.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/support/AutoFunc.h"
#include "platform/support/LibraryLoading.h"

namespace {

// Holds the co-simulator tables of the whole process in a fixed array that only grows. Static
// objects record the built-in init functions, then the start-up hook runs extSimLoadAll, which
// obtains a table for each known name, registers it and passes the command names to the registrar.
// Writers take the mutex; readers go by the atomic count alone.
struct Registry {
  std::mutex mutex;
  ExtSimInterface* tables[kMaxExtSimulators] = {};
  std::atomic<int> count{0};
  bool loaded = false;
  ExtSimCommandRegistrar commandRegistrar = nullptr;
};

Registry& registry() {
  static Registry r;
  return r;
}

struct BuiltinRow {
  const char* libraryName;
};

// The co-simulators the program knows by name, loaded in this order.
constexpr BuiltinRow kBuiltinTable[] = {{"XSpice"}};

struct BuiltinInit {
  const char* libraryName;
  ExtSimInitFunction init;
};

std::vector<BuiltinInit>& builtinInits() {
  // A local static is built at its first use, so static objects in other source files can register
  // whatever the order of initialisation.
  static std::vector<BuiltinInit> list;
  return list;
}

ExtSimInitFunction builtinInitFor(const char* libraryName) {
  for (const BuiltinInit& b : builtinInits())
    if (std::strcmp(b.libraryName, libraryName) == 0)
      return b.init;
  return nullptr;
}

void installEvt(void*) { extSimLoadAll(); }
AutoFunc installEvtAtPostInit("PostInit", installEvt, "installEvt");

} // namespace

ExtSimBuiltinRegistration::ExtSimBuiltinRegistration(const char* libraryName, ExtSimInitFunction init) {
  // Only the pointer to the name is kept, so the text must live as long as the list; a string
  // literal does.
  builtinInits().push_back(BuiltinInit{libraryName, init});
}

void setExtSimCommandRegistrar(ExtSimCommandRegistrar registrar) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.commandRegistrar = registrar;
}

bool extSimRegister(ExtSimInterface* table) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const int n = r.count.load();
  if (n >= kMaxExtSimulators)
    return false;
  r.tables[n] = table;
  // The slot is filled before this release store, which pairs with the acquire load in
  // extSimCount: a reader that sees count n + 1 also sees the table in slot n.
  r.count.store(n + 1, std::memory_order_release);
  return true;
}

int extSimCount() { return registry().count.load(std::memory_order_acquire); }

ExtSimInterface* extSimAt(int index) {
  return index >= 0 && index < extSimCount() ? registry().tables[index] : nullptr;
}

void extSimLoadAll() {
  Registry& r = registry();
  ExtSimCommandRegistrar registrar = nullptr;
  {
    // The lock ends before the loading, since extSimRegister takes the same mutex and a thread
    // must not lock a std::mutex twice. The registrar is copied here, so one installed later gets
    // no names.
    std::lock_guard lock(r.mutex);
    if (r.loaded)
      return;
    r.loaded = true;
    registrar = r.commandRegistrar;
  }
  for (const BuiltinRow& row : kBuiltinTable) {
    ExtSimInitFunction init = builtinInitFor(row.libraryName);
    if (!init)
      init = reinterpret_cast<ExtSimInitFunction>(
          sp_GetLibraryFunction(row.libraryName, "extsim_Initialise", true, "devices"));
    // A row whose co-simulator is not available is skipped.
    if (init) {
      ExtSimInterface* table = nullptr;
      init(&table);
      if (table)
        extSimRegister(table);
    }
  }
  std::vector<YString> names;
  extSimListNames(&names);
  if (registrar)
    for (const YString& name : names)
      registrar(name);
}

bool extSimListNames(std::vector<YString>* out) {
  SimulatorStringHandler handler;
  bool ok = true;
  for (int i = extSimCount(); i-- > 0;)
    if (ExtSimInterface* table = extSimAt(i); table->listNames)
      ok = table->listNames(&handler) && ok;
  out->assign(handler.strings.begin(), handler.strings.end());
  return ok;
}

bool extSimGetCommandNames(std::vector<YString>* out) {
  extSimLoadAll();
  return extSimListNames(out);
}

// The search ends at the first co-simulator that handles the line. All those asked share one
// handler, and its newest string becomes the text even when none handled the command.
bool extSimRunCommand(const char* commandLine, YString* text) {
  SimulatorStringHandler handler;
  bool handled = false;
  for (int i = extSimCount(); i-- > 0 && !handled;)
    if (ExtSimInterface* table = extSimAt(i); table->runCommand)
      handled = table->runCommand(commandLine, &handler);
  *text = handler.firstString();
  return handled;
}
