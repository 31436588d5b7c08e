// The command registry: a locked list in registration order, so that commands
// registered from static objects of several libraries, and commands of tests
// that come and go, are found without a central list.
#include "platform/commands/ScpRegistry.h"

#include <algorithm>
#include <mutex>
#include <strings.h>

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<const ScpCommandDef*> commands;
};

// Built on first use, so registrations from static objects in any order work.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}
} // namespace

void scp_RegisterCommand(const ScpCommandDef* command) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.commands.push_back(command);
}

void scp_UnregisterCommand(const ScpCommandDef* command) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.commands, command);
}

const ScpCommandDef* scp_FindCommand(const char* name) {
  if (name == nullptr) return nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const ScpCommandDef* command : r.commands)
    if (strcasecmp(command->name(), name) == 0) return command;
  return nullptr;
}

std::vector<const ScpCommandDef*> scp_Commands() {
  Registry& r = registry();
  std::vector<const ScpCommandDef*> commands;
  {
    std::lock_guard lock(r.mutex);
    commands = r.commands;
  }
  std::stable_sort(commands.begin(), commands.end(), [](const ScpCommandDef* a, const ScpCommandDef* b) {
    return strcasecmp(a->name(), b->name()) < 0;
  });
  return commands;
}

ScpCommandDef::ScpCommandDef(const char* name, ScpCommandHandler handler, int flags, CommandLocation where,
                             const char* description, int)
    : name_(name), handler_(handler), flags_(flags), where_(where), description_(description) {
  scp_RegisterCommand(this);
}

ScpCommandDef::~ScpCommandDef() { scp_UnregisterCommand(this); }
