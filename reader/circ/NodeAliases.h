// Node aliases made by subcircuit expansion: a global node seen from inside a
// call, and the current into a pin of a call, each standing for the circuit
// names it collects.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/support/YString.h"

enum NodeAliasKind : std::int32_t {
  aliasGlobalNode = 2, // the alias's vector is the voltage of its node
  aliasPinCurrent = 3, // the alias's vector is the current into the pin
};

struct NodeMapEntry {
  YString name;                   // a global node, or an instance path, '#' and a pin name
  std::list<YString> memberNames; // the names the alias stands for, newest first
  bool keptByName = false;        // these three are for the selection of vectors
  bool needsOwnVector = false;
  bool resolvable = false;
  bool isHidden = false; // entered from a call whose node names are not exposed
  std::int32_t aliasKind = aliasGlobalNode;
};

using NodeAliasTable = std::unordered_map<std::string, NodeMapEntry, NoCaseHash, NoCaseEqual>;

// The placeholder member of a pin-current alias that nothing is connected to yet.
inline constexpr const char* kZeroNodeAlias = "$$zero";

// Adds `target` to the alias `name` (made when new). A target "0" stands as
// "$$zero", which stays in a list only alone: a real target replaces it.
void addNodeAliasTo(NodeAliasTable& table, const YString& name, const YString& target, std::int32_t aliasKind,
                    bool isHidden);
