// Node aliases and the placeholder of unconnected pin currents.
#include "reader/circ/NodeAliases.h"

#include "reader/circ/CircuitDescription.h"

// Maintains the table that maps an alias to its member names; addNodeAlias applies it to the
// circuit's own table. The kind and the hidden flag are fixed by the call that makes the entry,
// and later calls change just the members.
void addNodeAliasTo(NodeAliasTable& table, const YString& name, const YString& target, std::int32_t aliasKind,
                    bool isHidden) {
  const YString member = target == "0" ? YString(kZeroNodeAlias) : target;
  const bool isZero = member == kZeroNodeAlias;
  auto found = table.find(name.str());
  if (found == table.end()) {
    NodeMapEntry entry;
    entry.name = name;
    entry.memberNames.push_back(member);
    entry.aliasKind = aliasKind;
    entry.isHidden = isHidden;
    table.emplace(name.str(), std::move(entry));
    return;
  }
  std::list<YString>& members = found->second.memberNames;
  // Targets "0", "a", "b" and "0" in turn give {$$zero}, {a}, {b, a} and again {b, a}.
  if (members.size() == 1 && members.front() == kZeroNodeAlias)
    members.clear();
  if (!isZero || members.empty())
    members.push_front(member);
}

void CircuitDescription::addNodeAlias(const YString& name, const YString& target, std::int32_t aliasKind,
                                      bool isHidden) {
  addNodeAliasTo(nodeAliases_, name, target, aliasKind, isHidden);
}
