// Topology from the element-owner record and the open-node search over it.
#include "analysis/reports/Topology.h"

#include <algorithm>
#include <set>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/solver/ElementOwnerRecord.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"

namespace {

using NameSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;
using Element = std::pair<int, int>;

// Derives node-to-node links from the matrix elements that each instance made, then searches them
// for nodes cut off from ground. CKTbuildTopology indexes the owner record and adds a link where
// one instance owns all four elements of a two-node stamp or of a branch pattern.
// CKTlocateOpenNodes sorts the instances by device type and searches from ground twice, with a
// different rule for what conducts, before it adds the nodes that have no link.
constexpr const char* kInductiveTypes[] = {"table_inductor", "core", "tormag", "IND1", "Inductor"};
constexpr const char* kReactiveTypes[] = {"CAP1", "CAP2", "CAP3", "Capacitor", "IND1", "Inductor"};
constexpr std::size_t kMostBranchCandidates = 3;

// The three maps are filled together, so a position found in `owners` also has its row and column
// in the other two. CKTbuildTopology relies on this when it uses their find results unchecked.
struct ElementTables {
  std::map<Element, NameSet> owners;
  std::map<int, std::set<int>> columnsOfRow;
  std::map<int, std::set<int>> rowsOfColumn;

  const NameSet* at(int row, int column) const {
    auto found = owners.find({row, column});
    return found == owners.end() ? nullptr : &found->second;
  }
};

// Without an owner record the tables stay empty, no links result, and CKTlocateOpenNodes then
// reports every non-branch node above 0 as open.
ElementTables elementTables(Circuit* circuit) {
  ElementTables t;
  if (CktSetupData* data = CKTexistingLocalData<CktSetupData>(circuit))
    data->owners.forEach([&](const ElementOwner& owner) {
      t.owners[{owner.row, owner.column}].insert(owner.instanceName);
      t.columnsOfRow[owner.row].insert(owner.column);
      t.rowsOfColumn[owner.column].insert(owner.row);
    });
  return t;
}

// The names common to the four elements; empty when one is missing.
NameSet commonOwners(const ElementTables& t, const Element (&elements)[4]) {
  const NameSet* sets[4];
  for (int k = 0; k < 4; ++k)
    if (!(sets[k] = t.at(elements[k].first, elements[k].second)))
      return {};
  NameSet common;
  for (const std::string& name : *sets[0])
    if (sets[1]->count(name) && sets[2]->count(name) && sets[3]->count(name))
      common.insert(name);
  return common;
}

// A number whose lookup fails counts as an ordinary node, not as a branch.
bool isBranch(Circuit* circuit, int number) {
  CKTnode* node = nullptr;
  return CKTfindNodeByNumber(circuit, &node, number) == OK && node && node->kind == NodeBranch;
}

void addLink(TopologyLinks& links, int a, int b, bool viaBranch, const NameSet& names) {
  // The key is ordered, so (5,2) and (2,5) share one entry. Repeated calls merge their flags and
  // names into it, which makes finding the same link twice harmless.
  TopologyLink& link = links[{std::min(a, b), std::max(a, b)}];
  link.nodeA = std::min(a, b);
  link.nodeB = std::max(a, b);
  (viaBranch ? link.viaBranch : link.viaStamp) = true;
  link.instances.insert(names.begin(), names.end());
}

// A branch current whose incidence entries join the voltage node `o` with
// another node, all made by one instance.
void branchTest(const ElementTables& t, int branch, int o, const std::set<int>& candidates, TopologyLinks& links) {
  std::vector<int> kept;
  for (int x : candidates) {
    // Neither `o` nor the branch's own diagonal uses up the limit: three further nodes are still
    // tried, and a fourth ends the test.
    if (x == o || x == branch)
      continue;
    if (kept.size() == kMostBranchCandidates)
      return; // a branch touching more nodes is no two-terminal link
    kept.push_back(x);
  }
  for (int x : kept) {
    // For a branch 7 between nodes 2 and 3, with `o` = 2, these are (7,2), (7,3), (2,7) and (3,7).
    // The first candidate in ascending order whose four elements share an owner wins.
    const Element four[4] = {{branch, o}, {branch, x}, {o, branch}, {x, branch}};
    const NameSet common = commonOwners(t, four);
    if (!common.empty()) {
      addLink(links, o, x, true, common);
      return;
    }
  }
}

// The flags are negated so that true means "conducts": notInductive decides the high-frequency
// pass and notReactive the DC pass.
struct InstanceKind {
  bool notReactive;
  bool notInductive;
};

bool nameIn(const char* name, const auto& list) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* entry) { return sp_EqualNoCase(name, entry); });
}

std::map<std::string, InstanceKind, std::less<>> instanceKinds(Circuit* circuit) {
  std::map<std::string, InstanceKind, std::less<>> kinds;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    // A type without a name becomes the empty text, which is in neither list, so its instances
    // conduct in both passes.
    const char* typeName = device && device->name ? device->name : "";
    const InstanceKind kind{!nameIn(typeName, kReactiveTypes), !nameIn(typeName, kInductiveTypes)};
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        kinds[YString(instance->name).str()] = kind;
  }
  return kinds;
}

// The nodes that no conducting link reaches from ground, into `open`.
void reachFromGround(const TopologyLinks& links, const std::map<std::string, InstanceKind, std::less<>>& kinds,
                     bool dcPass, YList<int>& open) {
  std::set<int> reached{0};
  auto conducts = [&](const TopologyLink& link) {
    // At DC a branch link conducts whatever its device type, so an inductor with a branch current
    // still joins its nodes although its type is listed as reactive.
    if (dcPass && link.viaBranch)
      return true;
    for (const std::string& name : link.instances) {
      // An owner name that belongs to no known instance does not make the link conduct.
      auto found = kinds.find(name);
      if (found != kinds.end() && (dcPass ? found->second.notReactive : found->second.notInductive))
        return true;
    }
    return false;
  };
  // Links come in key order, not path order, so one sweep may not be enough. With (0,3), (1,2) and
  // (1,3), the first sweep reaches 3 and then 1, the second reaches 2 through (1,2), and the third
  // finds nothing and ends the loop.
  for (bool grown = true; grown;) {
    grown = false;
    for (const auto& [key, link] : links) {
      const bool a = reached.count(link.nodeA) != 0;
      const bool b = reached.count(link.nodeB) != 0;
      if (a != b && conducts(link)) {
        reached.insert(a ? link.nodeB : link.nodeA);
        grown = true;
      }
    }
  }
  // A node usually appears in several links, so the list is searched before it is added.
  auto addOnce = [&](int node) {
    if (!reached.count(node) && std::find(open.begin(), open.end(), node) == open.end())
      open.addHead(node);
  };
  for (const auto& [key, link] : links) {
    addOnce(link.nodeA);
    addOnce(link.nodeB);
  }
}

} // namespace

void CKTbuildTopology(Circuit* circuit, TopologyLinks& links) {
  const ElementTables t = elementTables(circuit);
  for (const auto& [element, names] : t.owners) {
    const auto [r, c] = element;
    const bool rowBranch = isBranch(circuit, r);
    const bool columnBranch = isBranch(circuit, c);
    // Exactly one of row and column is a branch here; the other is the voltage node whose partner
    // branchTest looks for.
    if (columnBranch && !rowBranch) {
      auto rows = t.rowsOfColumn.find(c);
      branchTest(t, c, r, rows->second, links);
    } else if (rowBranch && !columnBranch) {
      auto columns = t.columnsOfRow.find(r);
      branchTest(t, r, c, columns->second, links);
    }
    if (r != c && !rowBranch && !columnBranch) {
      // A two-terminal device between nodes 1 and 2 owns (1,1), (1,2), (2,1) and (2,2). Requiring
      // all four from one instance leaves out one-sided couplings such as a controlled source's.
      const Element four[4] = {{c, c}, {c, r}, {r, c}, {r, r}};
      const NameSet common = commonOwners(t, four);
      if (!common.empty())
        addLink(links, c, r, false, common);
    }
  }
}

void CKTlocateOpenNodes(Circuit* circuit, YList<int>& hfOpen, YList<int>& dcOpen) {
  TopologyLinks links;
  CKTbuildTopology(circuit, links);
  const auto kinds = instanceKinds(circuit);
  reachFromGround(links, kinds, false, hfOpen);
  reachFromGround(links, kinds, true, dcOpen);
  std::vector<bool> linked(static_cast<std::size_t>(std::max(circuit->nodeCount, 1)), false);
  for (const auto& [key, link] : links) {
    if (static_cast<std::size_t>(link.nodeA) < linked.size())
      linked[static_cast<std::size_t>(link.nodeA)] = true;
    if (static_cast<std::size_t>(link.nodeB) < linked.size())
      linked[static_cast<std::size_t>(link.nodeB)] = true;
  }
  for (int n = 1; n < circuit->nodeCount; ++n) {
    // Linked nodes were already judged by the two searches, and branch numbers stand for currents,
    // so only untouched nodes are added here.
    if (linked[static_cast<std::size_t>(n)] || isBranch(circuit, n))
      continue;
    hfOpen.addHead(n);
    dcOpen.addHead(n);
  }
}
