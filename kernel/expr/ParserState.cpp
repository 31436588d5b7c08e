// The node pool and message list of one expression tree.
#include "kernel/expr/ParserState.h"

#include <algorithm>
#include <cassert>

#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/StackSpace.h"

namespace {
// Owns the nodes of one tree and gathers its messages. Each node is allocated separately and
// records this pool, so its address holds while the pool grows, and it lives until the pool goes
// or compactNodes drops it. Messages are kept without duplicates, both here and when copied to
// another list.
constexpr std::size_t MaxMessageLength = 1024;
}

ParserState::ParserState(bool quietState) : quiet(quietState) {}

ParserState::~ParserState() = default;

INPparseNode* ParserState::newNode() {
  nodes_.push_back(std::make_unique<INPparseNode>());
  INPparseNode* node = nodes_.back().get();
  node->pool = this;
  return node;
}

INPparseNode* ParserState::makeConstant(double value) {
  INPparseNode* node = newNode();
  node->kind = Constant;
  node->value = value;
  return node;
}

INPparseNode* ParserState::fieldCopy(const INPparseNode& node) {
  nodes_.push_back(std::make_unique<INPparseNode>(node));
  INPparseNode* copy = nodes_.back().get();
  // The copy constructor leaves the pool out, so it is set here. The operands still point at the
  // original's children.
  copy->pool = this;
  return copy;
}

INPparseNode* ParserState::copyNode(const INPparseNode* node) {
  std::unordered_map<const INPparseNode*, INPparseNode*> copies;
  return copyShared(node, copies);
}

// An operand shared by several parents is copied once and shared in the copy
// too, so that copying takes time and memory in the number of distinct nodes.
INPparseNode* ParserState::copyShared(const INPparseNode* node,
                                      std::unordered_map<const INPparseNode*, INPparseNode*>& copies) {
  if (!node)
    return nullptr;
  guardExpressionStack();
  if (const auto it = copies.find(node); it != copies.end())
    return it->second;
  INPparseNode* copy = fieldCopy(*node);
  // Recorded so that a second parent finds this copy: in a*a with one shared node, both operands
  // of the copy are again one node.
  copies.emplace(node, copy);
  // Other kinds hold a number or an index in the operand words, which must not be followed as
  // pointers.
  if (isLeftOnlyKind(node->kind)) {
    copy->left = copyShared(node->left, copies);
  } else if (isTwoOperandKind(node->kind) || node->kind == ArgumentList) {
    copy->left = copyShared(node->left, copies);
    copy->right = copyShared(node->right, copies);
  }
  return copy;
}

void ParserState::addErrorText(std::string message) {
  // Cutting comes before the comparison, so messages that differ only after 1024 characters count
  // as one.
  if (message.size() > MaxMessageLength)
    message.resize(MaxMessageLength);
  if (std::find(errors.begin(), errors.end(), YString(message)) == errors.end())
    errors.emplace_back(std::move(message));
}

void ParserState::copyErrors(ExprMessageList& target) const {
  for (const YString& message : errors)
    if (std::find(target.begin(), target.end(), message) == target.end())
      target.push_back(message);
}

void ParserState::compactNodes() {
  // Every node still in use must be marked beforehand, because unmarked ones are destroyed here
  // and pointers to them dangle.
  std::erase_if(nodes_, [](const std::unique_ptr<INPparseNode>& node) { return !node->marked; });
}

std::int32_t ParserState::textHash() {
  // -1 means not yet computed. Once set, the hash no longer follows changes of the text.
  if (hookWord == -1)
    hookWord = static_cast<std::int32_t>(text.hashValue() % 0x3fffffffu);
  return hookWord;
}
