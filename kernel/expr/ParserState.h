// The node pool, inline tables and message list of one expression tree, with
// the node constructors that fold constants and drop neutral operands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/expr/ExprOptionValues.h"
#include "kernel/expr/ParseTree.h"
#include "platform/support/PrintfArg.h"
#include "platform/support/YString.h"

class Circuit;
class LookupTableObject;

// Messages of a parse, a tree or a caller: each text at most once where the
// producer says so.
using ExprMessageList = std::vector<YString>;

// The variable a derivative is taken with respect to: a node voltage (type 16,
// the node's name and equation number) or a branch current (type 64, the
// device's name).
struct DerivativeVariable {
  static constexpr std::int32_t NodeVoltage = 16;
  static constexpr std::int32_t BranchCurrent = 64;

  std::int32_t type = NodeVoltage;
  std::int32_t equation = -1;
  YString name;
};

class ParserState {
public:
  explicit ParserState(bool quiet = false);
  ~ParserState();
  ParserState(const ParserState&) = delete;
  ParserState& operator=(const ParserState&) = delete;

  // Copy of the expression text, from the cursor on, of the last parse.
  YString text;
  // -1 until a built-in's preparation hook uses it.
  std::int32_t hookWord = -1;
  // Inline lookup tables made while parsing, and distribution tables of the
  // built-ins' hooks; both owned here.
  std::vector<std::shared_ptr<LookupTableObject>> tables;
  std::vector<std::shared_ptr<LookupTableObject>> distributions;
  ExprMessageList errors;
  // Suppresses "Problem with user defined function '%s'" (user function bodies).
  bool quiet = false;
  // Option values of the last parse; the constructors and derivative rules use them.
  ExprOptionValues options;
  // What user-function expansion has spent on this tree: the nodes it copied
  // in and the parameters it made for argument expressions. While the tree is
  // built as such a parameter, `expansionPayer` is the state whose expansion
  // made it, and the costs go there.
  std::size_t expansionCost = 0;
  ParserState* expansionPayer = nullptr;

  // A fresh node of kind Unset in this pool.
  INPparseNode* newNode();
  INPparseNode* makeConstant(double value);
  // Copy of one node's fields (children shared) into this pool.
  INPparseNode* fieldCopy(const INPparseNode& node);
  // Deep copy of a sub-tree into this pool (null gives null); operands shared
  // in the original are shared in the copy. Throws StackOverflowException when
  // the stack runs short.
  INPparseNode* copyNode(const INPparseNode* node);

  // Formats (at most 1,024 characters) and appends unless the text is there.
  template <class... A>
  void addError(const char* format, const A&... args) {
    addErrorText(PrintfBuf::printf(format, {PrintfArg(args)...}));
  }
  void addErrorText(std::string text);
  // Appends each message that the target does not hold yet.
  void copyErrors(ExprMessageList& target) const;
  bool hasErrors() const { return !errors.empty(); }

  // Keeps the nodes whose `marked` is set and frees the others.
  void compactNodes();
  std::size_t nodeCount() const { return nodes_.size(); }
  // Hash of the expression text (below 0x3fffffff), computed once and kept
  // in hookWord.
  std::int32_t textHash();

  // Binary operator node of an operator-table kind, folded and simplified.
  INPparseNode* makeBinary(Circuit* circuit, std::int32_t kind, INPparseNode* a, INPparseNode* b);
  // One-argument built-in call by identifier, folded for a constant.
  INPparseNode* makeUnaryCall(Circuit* circuit, std::int32_t id, INPparseNode* x);
  // Two-argument built-in call by identifier, folded for two constants.
  INPparseNode* makeBinaryCall(Circuit* circuit, std::int32_t id, INPparseNode* a, INPparseNode* b);
  // Multi-argument call whose value is the partial derivative by argument k
  // (1 first); null when `id` is no multi-argument built-in.
  INPparseNode* makePartialCall(std::int32_t id, INPparseNode* arguments, std::int32_t k);
  // The slope node of an inline-table call.
  INPparseNode* makeTableDerivative(const INPparseNode* tableCall);
  // The derivative of a parameter reference with respect to a variable.
  INPparseNode* makeParameterDerivative(const INPparseNode* paramRef, const DerivativeVariable& variable,
                                        Circuit* circuit);

private:
  INPparseNode* copyShared(const INPparseNode* node, std::unordered_map<const INPparseNode*, INPparseNode*>& copies);

  std::vector<std::unique_ptr<INPparseNode>> nodes_;
};
