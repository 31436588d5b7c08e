// The definitions of one circuit's logic blocks: compiled definitions under
// the names "Source Def 1", "Source Def 2", ..., and each instance's own copy
// (own registers and ports) under the instance's name, replaced when an
// instance of that name is set up again. Each circuit has its own store, so
// circuits compiled or run on different threads share nothing.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "logicblocks/LogicProgram.h"

class LogicDefinitionStore {
public:
  LogicDefinitionStore() = default;
  LogicDefinitionStore(const LogicDefinitionStore&) = delete;
  LogicDefinitionStore& operator=(const LogicDefinitionStore&) = delete;
  ~LogicDefinitionStore();

  // Compiles `text`, else the open `file`; the stored definition, or null
  // with the messages in `errorText`.
  LogicDefinition* compile(const char* text, std::FILE* file, std::string* errorText);
  // A copy of `compiled` for the instance, stored under its name with its
  // trace file (owned from now on, may be null).
  LogicDefinition* instantiate(const LogicDefinition& compiled, const std::string& instanceName,
                               std::FILE* traceFile);
  const LogicDefinition* find(const std::string& name) const;
  // Removes a definition and closes its trace file (before the instance
  // opens the same file again).
  void drop(const std::string& name);

private:
  struct Entry {
    std::unique_ptr<LogicDefinition> definition;
    std::FILE* traceFile = nullptr;
  };
  void store(const std::string& name, std::unique_ptr<LogicDefinition> definition, std::FILE* traceFile);

  int counter_ = 0;
  std::map<std::string, Entry> definitions_; // by lower-case name
};

// A deep copy of a definition's statements with their ports and registers.
std::unique_ptr<LogicDefinition> albCopyDefinition(const LogicDefinition& compiled);
