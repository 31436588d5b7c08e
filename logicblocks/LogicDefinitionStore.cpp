// Compiled definitions and instance copies of one circuit.
#include "logicblocks/LogicDefinitionStore.h"

#include <cctype>
#include <unordered_map>

#include "logicblocks/LogicCompiler.h"

namespace {

// Builds the map key for a name, so that names differing only in letter case reach the same entry.
// The cast to unsigned char is needed because std::tolower is undefined for negative char values.
std::string lowered(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Copies nodes as a tree, but ports and registers through maps from the source object to its copy.
// Two statements that use one register therefore share one copied register too.
class DefinitionCopier {
public:
  explicit DefinitionCopier(LogicDefinition& target) : target_(target) {}

  LogicNode* node(const LogicNode* from) {
    if (!from)
      return nullptr;
    LogicNode* to = target_.newNode(from->kind);
    *to = *from;
    // The assignment above also copied the source's pointers. The link is cleared here and set
    // again by albCopyDefinition; left in place, it would lead from the copy into the compiled
    // definition's statements.
    to->next = nullptr;
    to->left = node(from->left);
    to->right = node(from->right);
    to->condition = node(from->condition);
    to->port = port(from->port);
    to->reg = reg(from->reg);
    return to;
  }

private:
  LogicPort* port(const LogicPort* from) {
    if (!from)
      return nullptr;
    auto [at, added] = ports_.try_emplace(from, nullptr);
    if (added) {
      at->second = target_.newPort(from->firstPin, from->lastPin);
      *at->second = *from;
    }
    return at->second;
  }
  LogicRegister* reg(const LogicRegister* from) {
    if (!from)
      return nullptr;
    auto [at, added] = registers_.try_emplace(from, nullptr);
    if (added) {
      at->second = target_.newRegister(from->kind);
      *at->second = *from;
      // The clock goes through the same port map, so the register watches the very port object
      // that the copied statements use.
      at->second->clock = port(from->clock);
    }
    return at->second;
  }

  LogicDefinition& target_;
  std::unordered_map<const LogicPort*, LogicPort*> ports_;
  std::unordered_map<const LogicRegister*, LogicRegister*> registers_;
};

} // namespace

std::unique_ptr<LogicDefinition> albCopyDefinition(const LogicDefinition& compiled) {
  auto copy = std::make_unique<LogicDefinition>();
  DefinitionCopier copier(*copy);
  // Points at the pointer to fill next, so the first statement needs no special case and the order
  // is kept.
  LogicNode** link = &copy->statements;
  for (const LogicNode* s = compiled.statements; s; s = s->next) {
    *link = copier.node(s);
    link = &(*link)->next;
  }
  return copy;
}

LogicDefinitionStore::~LogicDefinitionStore() {
  for (auto& [name, entry] : definitions_)
    if (entry.traceFile)
      std::fclose(entry.traceFile);
}

void LogicDefinitionStore::store(const std::string& name, std::unique_ptr<LogicDefinition> definition,
                                 std::FILE* traceFile) {
  // An existing entry is reused: its trace file is closed and its definition destroyed, which
  // invalidates pointers handed out earlier for that name.
  Entry& entry = definitions_[lowered(name)];
  if (entry.traceFile)
    std::fclose(entry.traceFile);
  definition->name = name;
  entry.definition = std::move(definition);
  entry.traceFile = traceFile;
}

LogicDefinition* LogicDefinitionStore::compile(const char* text, std::FILE* file, std::string* errorText) {
  auto definition = albParseDefinition(text, file, errorText);
  if (!definition)
    return nullptr;
  LogicDefinition* result = definition.get();
  store("Source Def " + std::to_string(++counter_), std::move(definition), nullptr);
  return result;
}

LogicDefinition* LogicDefinitionStore::instantiate(const LogicDefinition& compiled, const std::string& instanceName,
                                                   std::FILE* traceFile) {
  // The copy is complete before store() runs, so `compiled` may even be the definition that this
  // instance name replaces.
  auto copy = albCopyDefinition(compiled);
  LogicDefinition* result = copy.get();
  store(instanceName, std::move(copy), traceFile);
  return result;
}

const LogicDefinition* LogicDefinitionStore::find(const std::string& name) const {
  const auto at = definitions_.find(lowered(name));
  return at == definitions_.end() ? nullptr : at->second.definition.get();
}

void LogicDefinitionStore::drop(const std::string& name) {
  const auto at = definitions_.find(lowered(name));
  if (at == definitions_.end())
    return;
  if (at->second.traceFile)
    std::fclose(at->second.traceFile);
  definitions_.erase(at);
}
