// The index of a tree's nodes by the controlling variables below them.
#include "kernel/expr/VariableReach.h"

#include <string>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/expr/ExpressionParser.h"

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127 where char is signed.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Null operands are passed to f as well, so the callee has to test for them; a kind in neither
// group counts as a leaf.
void forEachOperand(INPparseNode* node, auto&& f) {
  if (isLeftOnlyKind(node->kind)) {
    f(node->left);
  } else if (isTwoOperandKind(node->kind) || node->kind == ArgumentList) {
    f(node->left);
    f(node->right);
  }
}

} // namespace

// The order is fixed: index numbers the nodes, matchLeaves flags leaves by those numbers, and
// settleFlags spreads the flags along the parent links. Afterwards select chooses one variable and
// isIndependent answers for it.
VariableReach::VariableReach(Circuit* circuit, INPparseNode* root, const std::vector<DerivativeVariable>& variables) {
  index(root);
  matchLeaves(circuit, variables);
  settleFlags();
}

// An id is a position in both nodes_ and entries_, so the two must grow together.
std::int32_t VariableReach::idOf(const INPparseNode* node) {
  const auto [it, added] = ids_.emplace(node, static_cast<std::int32_t>(nodes_.size()));
  if (added) {
    nodes_.push_back(node);
    entries_.emplace_back();
  }
  return it->second;
}

// Every distinct node once, with its parents; no recursion, as sums of
// thousands of terms nest as deep.
void VariableReach::index(INPparseNode* root) {
  if (!root)
    return;
  std::vector<INPparseNode*> pending{root};
  idOf(root);
  while (!pending.empty()) {
    INPparseNode* node = pending.back();
    pending.pop_back();
    const std::int32_t parent = ids_.at(node);
    forEachOperand(node, [&](INPparseNode* operand) {
      if (!operand)
        return;
      // A grown node count means the operand is new and still has to be expanded. A shared operand
      // gains a parent but is walked once: in x*x with one x node, x records the product twice,
      // which the flag and stamp tests tolerate.
      const std::size_t before = nodes_.size();
      const std::int32_t id = idOf(operand);
      entries_[static_cast<std::size_t>(id)].parents.push_back(parent);
      if (nodes_.size() != before)
        pending.push_back(operand);
    });
  }
}

// The leaves of each variable, found as ExpressionParser::isSameVariable
// finds them: a voltage by the node's name or its equation, a current by
// the device's name in any letter case.
void VariableReach::matchLeaves(Circuit* circuit, const std::vector<DerivativeVariable>& variables) {
  std::unordered_map<std::string, std::vector<std::int32_t>> voltageByName, currentByName;
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> voltageByEquation;
  for (std::size_t id = 0; id < nodes_.size(); ++id) {
    const INPparseNode* node = nodes_[id];
    if (node->kind != ControlVariable)
      continue;
    const auto leaf = static_cast<std::int32_t>(id);
    if (node->name.equalsNoCase("v")) {
      voltageByName[node->text.str()].push_back(leaf);
      CKTnode* circuitNode = nullptr;
      if (circuit && CKTfindNodeByName(circuit, &circuitNode, node->text.c_str()) == 0 && circuitNode)
        voltageByEquation[circuitNode->number].push_back(leaf);
    } else if (node->name.equalsNoCase("i")) {
      currentByName[lowered(node->text.view())].push_back(leaf);
    }
  }
  leavesOf_.resize(variables.size());
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const DerivativeVariable& variable = variables[i];
    // A voltage leaf can be taken twice, by name and by equation; marking it again changes
    // nothing.
    auto take = [&](const auto& map, const auto& key) {
      if (const auto it = map.find(key); it != map.end())
        leavesOf_[i].insert(leavesOf_[i].end(), it->second.begin(), it->second.end());
    };
    if (variable.type == DerivativeVariable::NodeVoltage) {
      take(voltageByName, variable.name.str());
      take(voltageByEquation, variable.equation);
    } else if (variable.type == DerivativeVariable::BranchCurrent) {
      take(currentByName, lowered(variable.name.view()));
    }
    for (const std::int32_t leaf : leavesOf_[i])
      entries_[static_cast<std::size_t>(leaf)].readsVariable = true;
  }
}

// A leaf that is one of the variables marks every node above it as reading
// one; a parameter (or a name not yet resolved) marks them opaque.
void VariableReach::settleFlags() {
  std::vector<std::int32_t> pending;
  for (std::size_t id = 0; id < nodes_.size(); ++id) {
    // What these kinds stand for is not spelled out in the tree, so the variables behind them
    // cannot be read off its leaves.
    const std::int32_t kind = nodes_[id]->kind;
    if (kind == ParamRef || kind == Name || kind == UserCall || kind == Unset)
      entries_[id].opaque = true;
  }
  // One pass spreads readsVariable, the next opaque. A parent is queued only when its flag turns
  // true, so shared parts are not climbed again for each path.
  for (const bool opaque : {false, true}) {
    for (std::size_t id = 0; id < nodes_.size(); ++id)
      if (opaque ? entries_[id].opaque : entries_[id].readsVariable)
        pending.push_back(static_cast<std::int32_t>(id));
    while (!pending.empty()) {
      const Entry& entry = entries_[static_cast<std::size_t>(pending.back())];
      pending.pop_back();
      for (const std::int32_t parent : entry.parents) {
        Entry& above = entries_[static_cast<std::size_t>(parent)];
        bool& flag = opaque ? above.opaque : above.readsVariable;
        if (!flag) {
          flag = true;
          pending.push_back(parent);
        }
      }
    }
  }
}

// Stamps the chosen variable's leaves and every node above them. Raising stamp_ first puts earlier
// stamps out of date, so nothing is cleared between variables. The argument is a position in the
// constructor's list; one out of range throws.
void VariableReach::select(std::size_t variable) {
  ++stamp_;
  std::vector<std::int32_t> pending = leavesOf_.at(variable);
  for (const std::int32_t leaf : pending)
    entries_[static_cast<std::size_t>(leaf)].stamp = stamp_;
  while (!pending.empty()) {
    const Entry& entry = entries_[static_cast<std::size_t>(pending.back())];
    pending.pop_back();
    for (const std::int32_t parent : entry.parents) {
      Entry& above = entries_[static_cast<std::size_t>(parent)];
      if (above.stamp != stamp_) {
        above.stamp = stamp_;
        pending.push_back(parent);
      }
    }
  }
}

// True when the node reads some variable of the list but not the selected one. For v(a)*2 + v(b)*3
// with both listed and v(a) selected, v(b)*3 gives true; the sum is stamped and the constant 3
// reads no variable, so both give false. Opaque nodes and nodes not indexed also give false.
bool VariableReach::isIndependent(const INPparseNode* node) const {
  const auto it = ids_.find(node);
  if (it == ids_.end())
    return false;
  const Entry& entry = entries_[static_cast<std::size_t>(it->second)];
  return entry.readsVariable && !entry.opaque && entry.stamp != stamp_;
}
