// Optimisation of a circuit-dependent tree into shared sub-expressions: the
// main expression and its derivative trees are rewritten so that every
// repeated operation is evaluated once, common factors of quotients cancel,
// constant factors of products are gathered, and a product divided by a
// constant zero is found. "optimise.log" reports the passes on request.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CktLocalData.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/StackSpace.h"
#include "platform/support/MessageHandler.h"

namespace {

// The circuit's optimiser state: the report file once opened, and the number
// of the next expression to optimise.
class OptimiseInfo : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "OptimiseInfo";
  explicit OptimiseInfo(Circuit*) {}
  YString logFileName;
  std::int32_t exprCounter = 1;
};

// Names of new sub-expressions, unique in the process.
std::atomic<std::int32_t> subNameCounter{1};

constexpr int kMaxPasses = 10;
// Trees larger than this (counting shared operands once per use) are left
// as they are: the subpasses walk the tree once per level of nesting.
constexpr std::size_t kMaxOptimisedNodes = 4000;
// The built-in that wraps a product divided by a constant zero.
constexpr std::int32_t kDivZeroId = 90;

bool isCallKind(std::int32_t kind) {
  return kind == Call1 || kind == TableCall || kind == TableSlope || kind == CallN;
}
bool isPairKind(std::int32_t kind) { return isTwoOperandKind(kind) || kind == ArgumentList; }

bool exprEqual(const INPparseNode* a, const INPparseNode* b) {
  if (a == b)
    return true;
  if (!a || !b || a->kind != b->kind)
    return false;
  guardExpressionStack();
  switch (a->kind) {
  case Add:
  case Mul:
    return (exprEqual(a->left, b->left) && exprEqual(a->right, b->right)) ||
           (exprEqual(a->left, b->right) && exprEqual(a->right, b->left));
  case Call1:
  case UserCall:
    return a->name.equalsNoCase(b->name.view()) && exprEqual(a->left, b->left);
  case CallN:
    return a->name.equalsNoCase(b->name.view()) && a->derivIndex == b->derivIndex && exprEqual(a->left, b->left);
  case Constant:
    return a->value == b->value;
  case ControlVariable:
    return a->text.equalsNoCase(b->text.view());
  case TableCall:
  case TableSlope:
    return a->object == b->object;
  case ParamRef:
    if (a->paramIndex >= 0 || b->paramIndex >= 0)
      return a->paramIndex == b->paramIndex && a->index == b->index;
    return a->name.equalsNoCase(b->name.view());
  default:
    return isPairKind(a->kind) && exprEqual(a->left, b->left) && exprEqual(a->right, b->right);
  }
}

// Nodes of the sub-tree counted once per use, up to `limit`.
std::size_t expandedSize(const INPparseNode* node, std::unordered_map<const INPparseNode*, std::size_t>& sizes,
                         std::size_t limit) {
  if (!node)
    return 0;
  if (const auto it = sizes.find(node); it != sizes.end())
    return it->second;
  guardExpressionStack();
  std::size_t size = 1;
  if (isCallKind(node->kind) || node->kind == UserCall)
    size += expandedSize(node->left, sizes, limit);
  else if (isPairKind(node->kind))
    size += expandedSize(node->left, sizes, limit) + expandedSize(node->right, sizes, limit);
  size = std::min(size, limit + 1);
  sizes.emplace(node, size);
  return size;
}

struct Factor {
  INPparseNode* node;
  bool used = false;
};
// New factors go to the front: a list reads in the reverse of finding order.
using FactorList = std::vector<Factor>;
void pushFront(FactorList& list, INPparseNode* node) { list.insert(list.begin(), Factor{node}); }

class Optimiser {
public:
  Optimiser(INPparseTree& tree, Circuit* circuit) : tree_(tree), circuit_(circuit), parser_(tree.parser) {}

  // False for a tree that reaches an unbound parameter or is too large to
  // optimise; otherwise the main expression and the derivatives are replaced
  // by copies that share no operand with each other or with any other tree,
  // so that the rewrites change nothing another place reads.
  bool prepare();
  // False when the optimised form refers to a sub-expression it does not
  // keep: the caller then goes back to the plain tree.
  bool run(OptimiseInfo& info, bool* divideByZero);

private:
  INPparseNode* treeCopy(const INPparseNode* node);
  // Walks every tree of the optimisation in the order the steps use: the
  // candidates from the last to the first (when asked), the main expression,
  // the derivatives from the last to the first.
  template <class F>
  void forEachRoot(bool withCandidates, F&& f) {
    if (withCandidates)
      for (std::size_t i = tree_.optimiserCandidates.size(); i-- > 0;)
        f(tree_.optimiserCandidates[i].root);
    f(tree_.root);
    for (std::size_t i = tree_.derivatives.size(); i-- > 0;)
      f(tree_.derivatives[i]);
  }

  bool allBound(const INPparseNode* node);
  OptimiserCandidate* findCandidate(const YString& name);
  bool isLeafOperand(const INPparseNode* node);
  bool isSimple(const INPparseNode* node);
  INPparseNode* unboundRef(const YString& name);

  void cancelNode(INPparseNode* node);
  void flatten(INPparseNode* node, FactorList& a, FactorList& b, bool lookThrough);
  void cancelCommon(INPparseNode* node, FactorList& numerator, FactorList& denominator);
  void replaceFactor(INPparseNode* node, const INPparseNode* x, const INPparseNode* y);

  void extractWalk(INPparseNode* node);
  void extractSlot(INPparseNode*& slot);
  void countUses(const INPparseNode* node);
  void inlineWalk(INPparseNode* node);
  bool inlineSlot(INPparseNode*& slot);
  bool isTrivial(const OptimiserCandidate& candidate) const;
  void markTrivial();
  void inlineTrivial();
  OptimiserCandidate* trivialCandidate(const INPparseNode* node);
  INPparseNode* expandedCopy(const INPparseNode* node);
  bool normaliseSlot(INPparseNode*& slot, bool allowWrap, bool* divideByZero);
  bool finalise();
  bool rewriteReferences(INPparseNode* node, const std::unordered_map<std::string, std::int32_t>& positions);

  void writeMain(FILE* file);
  void writeDerivatives(FILE* file);
  void writeCandidates(FILE* file, bool usedOnly);

  INPparseTree& tree_;
  Circuit* circuit_;
  ParserState& parser_;
  // Per candidate, whether it was trivial when the pass's uses were counted.
  std::vector<bool> trivial_;
};

bool Optimiser::prepare() {
  std::unordered_map<const INPparseNode*, std::size_t> sizes;
  std::size_t size = expandedSize(tree_.root, sizes, kMaxOptimisedNodes);
  bool bound = allBound(tree_.root);
  for (const INPparseNode* derivative : tree_.derivatives) {
    size += expandedSize(derivative, sizes, kMaxOptimisedNodes);
    bound = bound && allBound(derivative);
  }
  if (!bound || size > kMaxOptimisedNodes)
    return false;
  tree_.root = treeCopy(tree_.root);
  for (INPparseNode*& derivative : tree_.derivatives)
    derivative = treeCopy(derivative);
  return true;
}

INPparseNode* Optimiser::treeCopy(const INPparseNode* node) {
  if (!node)
    return nullptr;
  guardExpressionStack();
  INPparseNode* copy = parser_.fieldCopy(*node);
  if (isCallKind(node->kind) || node->kind == UserCall) {
    copy->left = treeCopy(node->left);
  } else if (isPairKind(node->kind)) {
    copy->left = treeCopy(node->left);
    copy->right = treeCopy(node->right);
  }
  return copy;
}

bool Optimiser::allBound(const INPparseNode* node) {
  if (!node)
    return true;
  guardExpressionStack();
  if (node->kind == ParamRef)
    return node->paramIndex >= 0;
  if (isCallKind(node->kind) || node->kind == UserCall)
    return allBound(node->left);
  if (isPairKind(node->kind))
    return allBound(node->left) && allBound(node->right);
  return true;
}

OptimiserCandidate* Optimiser::findCandidate(const YString& name) {
  for (std::size_t i = tree_.optimiserCandidates.size(); i-- > 0;)
    if (tree_.optimiserCandidates[i].name.equalsNoCase(name.view()))
      return &tree_.optimiserCandidates[i];
  return nullptr;
}

bool Optimiser::isLeafOperand(const INPparseNode* node) {
  if (!node)
    return false;
  switch (node->kind) {
  case Constant:
  case ControlVariable:
    return true;
  case ArgumentList:
    return isLeafOperand(node->left) && isLeafOperand(node->right);
  case ParamRef:
    return !node->name.equalsNoCase(tree_.optimiserName.view());
  default:
    return false;
  }
}

bool Optimiser::isSimple(const INPparseNode* node) {
  if (!node)
    return false;
  if (isCallKind(node->kind))
    return isLeafOperand(node->left);
  return isTwoOperandKind(node->kind) && isLeafOperand(node->left) && isLeafOperand(node->right);
}

INPparseNode* Optimiser::unboundRef(const YString& name) {
  INPparseNode* node = parser_.newNode();
  node->kind = ParamRef;
  node->index = 0;
  node->paramIndex = -1;
  node->name = name;
  return node;
}

// Cancelling common factors of products and quotients.
void Optimiser::cancelNode(INPparseNode* node) {
  if (!node)
    return;
  guardExpressionStack();
  if (node->kind == Mul || node->kind == Div) {
    FactorList numerator, denominator;
    flatten(node->left, numerator, denominator, false);
    if (node->kind == Mul)
      flatten(node->right, numerator, denominator, false);
    else
      flatten(node->right, denominator, numerator, false);
    cancelCommon(node, numerator, denominator);
    cancelNode(node->left);
    cancelNode(node->right);
  } else if (isCallKind(node->kind)) {
    cancelNode(node->left);
  } else if (isPairKind(node->kind)) {
    cancelNode(node->left);
    cancelNode(node->right);
  }
}

void Optimiser::flatten(INPparseNode* node, FactorList& a, FactorList& b, bool lookThrough) {
  guardExpressionStack();
  if (node->kind == Mul) {
    flatten(node->left, a, b, lookThrough);
    flatten(node->right, a, b, lookThrough);
    return;
  }
  if (node->kind == Div) {
    flatten(node->left, a, b, lookThrough);
    flatten(node->right, b, a, lookThrough);
    return;
  }
  if (lookThrough && node->kind == ParamRef)
    if (const OptimiserCandidate* candidate = findCandidate(node->name)) {
      const INPparseNode* t = candidate->root;
      if ((t->kind == Mul || t->kind == Div) &&
          ((t->left->kind == Constant && t->right->kind == ParamRef) ||
           (t->left->kind == ParamRef && t->right->kind == Constant))) {
        pushFront(a, t->left);
        pushFront(t->kind == Mul ? a : b, t->right);
        return;
      }
    }
  pushFront(a, node);
}

void Optimiser::cancelCommon(INPparseNode* node, FactorList& numerator, FactorList& denominator) {
  for (Factor& s : numerator) {
    if (s.node->kind == Constant)
      continue;
    for (Factor& d : denominator) {
      if (d.used || !(d.node == s.node || exprEqual(s.node, d.node)))
        continue;
      replaceFactor(node, s.node, d.node);
      d.used = true;
      break;
    }
  }
}

void Optimiser::replaceFactor(INPparseNode* node, const INPparseNode* x, const INPparseNode* y) {
  while (node && (node->kind == Mul || node->kind == Div)) {
    guardExpressionStack();
    if (node->left == x || node->left == y)
      node->left = parser_.makeConstant(1);
    else
      replaceFactor(node->left, x, y);
    if (node->right == x || node->right == y) {
      node->right = parser_.makeConstant(1);
      return;
    }
    node = node->right;
  }
}

// Moves the innermost simple operations into candidates.
void Optimiser::extractWalk(INPparseNode* node) {
  while (node) {
    guardExpressionStack();
    const std::int32_t kind = node->kind;
    if (isCallKind(kind)) {
      INPparseNode* c = node->left;
      if (!c || c->kind == Constant || c->kind == ControlVariable || c->kind == ParamRef)
        return;
      if (isSimple(c)) {
        extractSlot(node->left);
        return;
      }
      node = c;
    } else if (isPairKind(kind)) {
      if (isSimple(node->left))
        extractSlot(node->left);
      else
        extractWalk(node->left);
      if (isSimple(node->right)) {
        extractSlot(node->right);
        return;
      }
      node = node->right;
    } else {
      return;
    }
  }
}

void Optimiser::extractSlot(INPparseNode*& slot) {
  INPparseNode* x = slot;
  YString name;
  for (std::size_t i = tree_.optimiserCandidates.size(); i-- > 0;)
    if (exprEqual(tree_.optimiserCandidates[i].root, x)) {
      name = tree_.optimiserCandidates[i].name;
      break;
    }
  if (name.isEmpty()) {
    if (exprEqual(x, tree_.root)) {
      name = tree_.optimiserName;
    } else {
      name = YString("sub" + std::to_string(subNameCounter.fetch_add(1)));
      tree_.optimiserCandidates.push_back(OptimiserCandidate{name, x, 0});
    }
  }
  slot = unboundRef(name);
}

void Optimiser::countUses(const INPparseNode* node) {
  if (!node)
    return;
  guardExpressionStack();
  if (node->kind == ParamRef) {
    if (OptimiserCandidate* candidate = findCandidate(node->name))
      ++candidate->useCount;
  } else if (isCallKind(node->kind)) {
    countUses(node->left);
  } else if (isPairKind(node->kind)) {
    countUses(node->left);
    countUses(node->right);
  }
}

bool Optimiser::isTrivial(const OptimiserCandidate& candidate) const {
  const INPparseNode* t = candidate.root;
  auto unit = [](const INPparseNode* n) { return n && n->kind == Constant && (n->value == 1 || n->value == -1); };
  return candidate.useCount == 1 || (t->kind == Mul && (unit(t->left) || unit(t->right))) ||
         (t->kind == Div && unit(t->right));
}

// Which candidates are trivial is settled once, from the uses just counted,
// before any reference is expanded. Expanding sets a candidate's use count to
// 0, and a candidate used once is trivial by its count: were that asked again
// as the walk goes on, a candidate expanded into one copy would no longer be
// trivial for a later copy of the same tree, whose reference to it would stay
// after the candidate was dropped (and read 0).
void Optimiser::markTrivial() {
  trivial_.assign(tree_.optimiserCandidates.size(), false);
  for (std::size_t i = 0; i < tree_.optimiserCandidates.size(); ++i)
    trivial_[i] = isTrivial(tree_.optimiserCandidates[i]);
}

OptimiserCandidate* Optimiser::trivialCandidate(const INPparseNode* node) {
  if (!node || node->kind != ParamRef)
    return nullptr;
  OptimiserCandidate* candidate = findCandidate(node->name);
  if (!candidate)
    return nullptr;
  const auto i = static_cast<std::size_t>(candidate - tree_.optimiserCandidates.data());
  return i < trivial_.size() && trivial_[i] ? candidate : nullptr;
}

// A copy of a candidate's tree in which the references to trivial candidates
// are expanded too. Copies keep the optimised form a tree, so that the
// rewrites of later passes never change an operand that another place uses.
INPparseNode* Optimiser::expandedCopy(const INPparseNode* node) {
  guardExpressionStack();
  if (OptimiserCandidate* candidate = trivialCandidate(node)) {
    candidate->useCount = 0;
    return expandedCopy(candidate->root);
  }
  INPparseNode* copy = parser_.fieldCopy(*node);
  if (isCallKind(node->kind))
    copy->left = expandedCopy(node->left);
  else if (isPairKind(node->kind)) {
    copy->left = expandedCopy(node->left);
    copy->right = expandedCopy(node->right);
  }
  return copy;
}

// Every reference to a trivial candidate is replaced by an expanded copy of
// its tree. The trees of trivial candidates themselves are not walked: no
// place reads them after this, and walking them would copy a chain of
// candidates once for each link. They are all dropped.
void Optimiser::inlineTrivial() {
  markTrivial();
  std::vector<OptimiserCandidate>& candidates = tree_.optimiserCandidates;
  for (std::size_t i = candidates.size(); i-- > 0;)
    if (!trivial_[i])
      inlineWalk(candidates[i].root);
  forEachRoot(false, [&](INPparseNode*& root) {
    if (!inlineSlot(root))
      inlineWalk(root);
  });
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (trivial_[i])
      candidates[i].useCount = 0;
}

bool Optimiser::inlineSlot(INPparseNode*& slot) {
  if (!trivialCandidate(slot))
    return false;
  slot = expandedCopy(slot);
  return true;
}

void Optimiser::inlineWalk(INPparseNode* node) {
  if (!node)
    return;
  guardExpressionStack();
  if (isCallKind(node->kind)) {
    if (!inlineSlot(node->left))
      inlineWalk(node->left);
  } else if (isPairKind(node->kind)) {
    if (!inlineSlot(node->left))
      inlineWalk(node->left);
    if (!inlineSlot(node->right))
      inlineWalk(node->right);
  }
}

// One product or quotient: a constant factor, the other numerator factors
// and the denominator factors. True when it divides by a constant zero that
// was not wrapped.
bool Optimiser::normaliseSlot(INPparseNode*& slot, bool allowWrap, bool* divideByZero) {
  INPparseNode* node = slot;
  if (!node)
    return false;
  guardExpressionStack();
  if (node->kind == Mul || node->kind == Div) {
    FactorList numerator, denominator;
    flatten(node->left, numerator, denominator, true);
    if (node->kind == Mul)
      flatten(node->right, numerator, denominator, true);
    else
      flatten(node->right, denominator, numerator, true);
    bool zeroDivisor = false;
    double c = 1;
    INPparseNode* p = nullptr;
    for (Factor& f : numerator) {
      if (f.node->kind == Constant) {
        c *= f.node->value;
        continue;
      }
      INPparseNode* factor = f.node;
      zeroDivisor = normaliseSlot(factor, allowWrap, divideByZero) || zeroDivisor;
      p = p ? parser_.makeBinary(circuit_, Mul, p, factor) : factor;
    }
    INPparseNode* q = nullptr;
    for (Factor& f : denominator) {
      if (f.node->kind == Constant) {
        if (f.node->value != 0)
          c /= f.node->value;
        else
          zeroDivisor = true;
        continue;
      }
      INPparseNode* factor = f.node;
      zeroDivisor = normaliseSlot(factor, allowWrap, divideByZero) || zeroDivisor;
      q = q ? parser_.makeBinary(circuit_, Mul, q, factor) : factor;
    }
    INPparseNode* result = p ? parser_.makeBinary(circuit_, Mul, parser_.makeConstant(c), p) : parser_.makeConstant(c);
    if (q)
      result = parser_.makeBinary(circuit_, Div, result, q);
    if (zeroDivisor && allowWrap) {
      result = parser_.makeUnaryCall(circuit_, kDivZeroId, result);
      zeroDivisor = false;
    }
    slot = result;
    if (zeroDivisor)
      *divideByZero = true;
    return zeroDivisor;
  }
  if (isCallKind(node->kind)) {
    normaliseSlot(node->left, allowWrap, divideByZero);
  } else if (isPairKind(node->kind)) {
    normaliseSlot(node->left, allowWrap, divideByZero);
    normaliseSlot(node->right, allowWrap, divideByZero);
  }
  return false;
}

bool Optimiser::rewriteReferences(INPparseNode* node, const std::unordered_map<std::string, std::int32_t>& positions) {
  if (!node)
    return true;
  guardExpressionStack();
  if (node->kind == ParamRef && node->paramIndex < 0) {
    std::string key = node->name.str();
    for (char& ch : key)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto it = positions.find(key);
    if (it == positions.end())
      return false;
    node->kind = SubExpression;
    node->index = it->second;
    return true;
  }
  if (isCallKind(node->kind))
    return rewriteReferences(node->left, positions);
  if (isPairKind(node->kind))
    return rewriteReferences(node->left, positions) && rewriteReferences(node->right, positions);
  return true;
}

// The candidates in use become the tree's sub-expressions, the main
// expression the last one, and every reference a SubExpression node.
bool Optimiser::finalise() {
  std::vector<INPparseNode*> subs;
  std::unordered_map<std::string, std::int32_t> positions;
  auto lower = [](std::string s) {
    for (char& ch : s)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (const OptimiserCandidate& candidate : tree_.optimiserCandidates)
    if (candidate.useCount > 0) {
      positions[lower(candidate.name.str())] = static_cast<std::int32_t>(subs.size());
      subs.push_back(candidate.root);
    }
  const auto numSub = static_cast<std::int32_t>(subs.size());
  positions[lower(tree_.optimiserName.str())] = numSub;
  subs.push_back(tree_.root);
  for (INPparseNode* sub : subs)
    if (!rewriteReferences(sub, positions))
      return false;
  for (INPparseNode* derivative : tree_.derivatives)
    if (!rewriteReferences(derivative, positions))
      return false;
  const std::size_t count = subs.size();
  tree_.numSub = numSub;
  tree_.subExpressions = std::move(subs);
  tree_.subValues.assign(count, 0.0);
  tree_.subValuesExtended.assign(count, Real80(0));
  tree_.subValuesQuad.assign(count, Quad(0));
  tree_.subErrors.assign(count, 0);
  return true;
}

struct ReportCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// The report file: created with its heading by the circuit's first report,
// appended to by the later ones; null when it cannot be opened.
FILE* openReport(OptimiseInfo& info) {
  if (!info.logFileName.isEmpty())
    return std::fopen(info.logFileName.c_str(), "a");
  info.logFileName = "optimise.log";
  FILE* file = std::fopen(info.logFileName.c_str(), "w");
  if (file)
    qz_fprintf(file, "*** Optimiser Report ***\n\n");
  return file;
}

YString printed(const INPparseNode* node) {
  YString text;
  printExpression(text, node);
  return text;
}

void Optimiser::writeMain(FILE* file) {
  if (!tree_.root)
    return;
  qz_fprintf(file, "Main expression = %s:\n", tree_.optimiserName);
  qz_fprintf(file, "%s\n\n", printed(tree_.root));
}

void Optimiser::writeDerivatives(FILE* file) {
  qz_fprintf(file, "Derivatives:\n");
  for (std::size_t i = 0; i < tree_.vars.size() && i < tree_.derivatives.size(); ++i) {
    const DerivativeVariable& v = tree_.vars[i];
    const YString label = v.type == DerivativeVariable::NodeVoltage     ? YString("Node:").concat(v.name.view())
                          : v.type == DerivativeVariable::BranchCurrent ? YString("Branch:").concat(v.name.view())
                                                                        : YString("***UNKNOWN***");
    qz_fprintf(file, "%s\t%s\n", label, printed(tree_.derivatives[i]));
  }
}

void Optimiser::writeCandidates(FILE* file, bool usedOnly) {
  bool any = false;
  for (const OptimiserCandidate& candidate : tree_.optimiserCandidates)
    any = any || !usedOnly || candidate.useCount > 0;
  if (!any)
    return;
  qz_fprintf(file, "Sub Expressions:\n");
  for (const OptimiserCandidate& candidate : tree_.optimiserCandidates)
    if (!usedOnly || candidate.useCount > 0)
      qz_fprintf(file, "%s = %s \n", candidate.name, printed(candidate.root));
  qz_fprintf(file, "\n\n");
}

bool Optimiser::run(OptimiseInfo& info, bool* divideByZero) {
  const OptionBlock& options = *circuit_->optionBlock;
  const std::int32_t number = info.exprCounter++;
  tree_.optimiserName = YString("var_" + std::to_string(number));
  const bool report = options.optimiserReport && (options.detailOptReportVar == -1 || options.detailOptReportVar == number);
  const bool detail = options.optimiserReport && options.detailOptReportVar == number;

  // Closed however the run ends: a walk that runs short of stack throws.
  const std::unique_ptr<FILE, ReportCloser> reportFile(report ? openReport(info) : nullptr);
  FILE* const file = reportFile.get();
  if (file) {
    writeMain(file);
    writeDerivatives(file);
  }

  std::vector<OptimiserCandidate>& candidates = tree_.optimiserCandidates;
  bool changed = true;
  for (int pass = 1; pass <= kMaxPasses && changed; ++pass) {
    forEachRoot(false, [&](INPparseNode* root) { cancelNode(root); });
    std::size_t n = candidates.size();
    std::vector<OptimiserCandidate> kept;
    for (const OptimiserCandidate& candidate : candidates)
      if (candidate.useCount != 0)
        kept.push_back(candidate);
    candidates = kept;
    if (detail && file) {
      qz_fprintf(file, "\n\n******************************\n");
      qz_fprintf(file, "********* PASS %d ************\n", pass);
      qz_fprintf(file, "******************************\n\n");
    }
    for (int subpass = 1;; ++subpass) {
      forEachRoot(false, [&](INPparseNode* root) { extractWalk(root); });
      if (detail && file) {
        qz_fprintf(file, "\n\n------------------------------\n");
        qz_fprintf(file, "--------- SUBPASS %d ---------\n", subpass);
        qz_fprintf(file, "------------------------------\n");
        writeCandidates(file, false);
        writeMain(file);
        writeDerivatives(file);
      }
      if (candidates.size() == n)
        break;
      n = candidates.size();
    }
    for (OptimiserCandidate& candidate : candidates)
      candidate.useCount = 0;
    forEachRoot(true, [&](INPparseNode* root) { countUses(root); });
    inlineTrivial();
    changed = false;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      changed = changed || (i < kept.size() ? candidates[i].useCount != kept[i].useCount : candidates[i].useCount != 0);
    bool zero = false;
    forEachRoot(true, [&](INPparseNode*& root) { normaliseSlot(root, options.allowDivZero != 0, &zero); });
    *divideByZero = *divideByZero || zero;
  }
  if (file) {
    qz_fprintf(file, " After optimisation\n");
    writeCandidates(file, true);
    writeMain(file);
    writeDerivatives(file);
  }
  return finalise();
}

} // namespace

void INPparseTree::optimise(Circuit* circuit, bool* divideByZero) {
  *divideByZero = false;
  OptimiseInfo* info = CKTlocalData<OptimiseInfo>(circuit);
  if (!info || !root)
    return;
  INPparseNode* const originalRoot = root;
  const std::vector<INPparseNode*> originalDerivatives = derivatives;
  // The rewrites worked on copies: the tree goes back to its plain form.
  auto restore = [&] {
    root = originalRoot;
    derivatives = originalDerivatives;
    optimiserCandidates.clear();
    subExpressions.clear();
    subValues.clear();
    subValuesExtended.clear();
    subValuesQuad.clear();
    subErrors.clear();
    numSub = 0;
    *divideByZero = false;
  };
  try {
    Optimiser optimiser(*this, circuit);
    if (!optimiser.prepare())
      return;
    if (!optimiser.run(*info, divideByZero))
      restore();
  } catch (const StackOverflowException&) {
    restore();
  }
}
