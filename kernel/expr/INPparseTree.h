// Expression trees: the node pool, the controlling variables and one
// derivative tree per variable, shared sub-expressions, and evaluation in the
// three precisions.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "kernel/Precision.h"
#include "kernel/expr/EvalContext.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/ParseTreeOptions.h"
#include "kernel/expr/ParserState.h"

class Circuit;
struct ParserOptions;
struct AuditEntry;
struct DEVinstance;
template <class T>
class YList;

// Abstract base of expression trees: the controlling variables (node
// voltages and branch currents) and their solution indices.
class IFparseTree {
public:
  IFparseTree() = default;
  virtual ~IFparseTree() = default;
  IFparseTree(const IFparseTree&) = delete;
  IFparseTree& operator=(const IFparseTree&) = delete;

  // Adds to `audit` the places of the expression where Newton iteration can
  // meet a discontinuity or a division that can become singular, each with
  // the instance's name.
  virtual void collectWarnings(Circuit*, DEVinstance*, YList<AuditEntry>*) {}

  void addVariable(const DerivativeVariable& variable) {
    vars.push_back(variable);
    numVars = static_cast<std::int32_t>(vars.size());
  }

  // One solution index per variable; empty until built.
  std::vector<std::int32_t> rhsIndex;
  std::int32_t numVars = 0;
  std::vector<DerivativeVariable> vars;

protected:
  std::once_flag rhsIndexOnce_;
};

struct OptimiserCandidate {
  YString name;
  INPparseNode* root = nullptr;
  std::int32_t useCount = 0;
};

// With "convDiag" above 1, the probe sink of the instance named
// `contextName` when its device offers one (DEVexpressionData); else null.
ExpressionProbeSink* CKTinstanceProbeSink(Circuit* circuit, const YString& contextName);

class INPparseTree : public IFparseTree {
public:
  INPparseTree();
  ~INPparseTree() override;

  // Parses `text` into a new tree; null (messages appended) when it fails.
  static void create(Circuit* circuit, const char* text, INPparseTree** out, ExprMessageList& messages,
                     const ParseTreeOptions& options);
  bool parse(Circuit* circuit, const char* text, ExprMessageList& messages, const ParseTreeOptions& options);
  // Completes a tree around a root made in its parser state. An expression
  // too deep for the stack or too large to evaluate is refused with
  // "Expression too large".
  bool build(Circuit* circuit, INPparseNode* root, ExprMessageList& messages, const ParseTreeOptions& options);

  INPparseNode* copyNode(const INPparseNode* node) { return parser.copyNode(node); }

  // Binds the parameter names of a sub-tree to the circuit's parameter table
  // and enters its node voltages and branch currents as controlling variables.
  void resolveNames(Circuit* circuit, INPparseNode* node, ExprMessageList& messages, const ParseTreeOptions& options);
  // Adds the controlling variables of a referenced parameter's tree that this
  // tree does not have yet.
  void mergeVariables(const INPparseTree& other);

  void collectWarnings(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit) override;

  // Simplification (levels, folding, the built-ins' preparation hooks) and,
  // for circuit-dependent trees, optimisation. With commitOnlyIfClean a tree
  // that failed or reads a special variable keeps level 0.
  bool simplifyAndOptimise(Circuit* circuit, ExprMessageList& messages, std::int32_t* stateWords,
                           bool keepDistributions, bool commitOnlyIfClean, std::int32_t mode,
                           ExpressionProbeSink* probes);
  bool simplify(Circuit* circuit, ExprMessageList& messages, bool keepDistributions, bool commitOnlyIfClean);
  // Rewrites the tree into shared sub-expressions (the last one the main
  // expression) and derivatives over them; sets `divideByZero` when a product
  // divides by a constant zero that was not wrapped in "_divzero".
  void optimise(Circuit* circuit, bool* divideByZero);
  // The expression of an instance, model or node parameter; probes go to the
  // device of the instance named `contextName` when "convDiag" asks for them.
  bool simplifyForInstance(Circuit* circuit, ExprMessageList& messages);
  bool simplifyWithContext(Circuit* circuit, ExprMessageList& messages, std::int32_t* stateWords, std::int32_t mode,
                           ExpressionProbeSink* probes);

  // Solution index of each controlling variable; null for a tree without any.
  const std::int32_t* getRhsIndex(Circuit* circuit);

  // Value and derivatives from the circuit's solution. `variableValues`
  // receives the variables' values and `derivativeValues` one derivative per
  // variable (untouched when the value overflowed).
  template <class T>
  std::int32_t evaluate(Circuit* circuit, T* value, T* variableValues, T* derivativeValues, bool* overflow,
                        ExpressionProbeSink* probeSink);
  // The value of a tree without controlling variables.
  std::int32_t evaluateValue(Circuit* circuit, double* value, DistributionScope* scope);

  template <class T>
  T getSubValue(std::int32_t index, bool* overflow) const;

  void setConstant(double x);
  bool hasErrors() const { return parser.hasErrors(); }
  // Adds a message (at most 1,023 characters) to the tree's messages, once.
  template <class... A>
  void reportError(const char* format, const A&... args) {
    std::string text = PrintfBuf::printf(format, {PrintfArg(args)...});
    if (text.size() > 1023)
      text.resize(1023);
    parser.addErrorText(std::move(text));
  }
  const LogicLevels& logicLevels() const { return parser.options.logic; }

  // Text of a sub-tree; a null node is the empty text. Sets `error` for a node
  // that cannot be printed and then returns the partial text. Throws
  // StackOverflowException when the stack runs short.
  static void printNode(YString& out, const INPparseNode* node, void* callerData, const ExprNameMappers& mappers,
                        const ExpressionPrintOptions& options, bool& error);

  // Makes every tree of the circuit own all nodes that it reaches.
  static void adoptForeignNodes(Circuit* circuit);

  ParserState parser;
  INPparseNode* root = nullptr;
  std::vector<INPparseNode*> derivatives;
  // Shared sub-expressions; the last entry is the main expression. Empty
  // until the tree is optimised.
  std::vector<INPparseNode*> subExpressions;
  std::vector<double> subValues;
  std::vector<Real80> subValuesExtended;
  std::vector<Quad> subValuesQuad;
  std::vector<std::uint8_t> subErrors;
  std::int32_t level = 0;
  bool usesSpecialVariable = false;
  bool hasUserFunction = false;
  std::uint32_t parseFlags = 0;
  std::uint32_t nameCounter = 1;
  YString contextName;
  std::vector<OptimiserCandidate> optimiserCandidates;
  YString optimiserName;
  std::int32_t numSub = 0;

private:
  template <class T>
  std::vector<T>& subValuesOf();
  template <class T>
  const std::vector<T>& subValuesOf() const;
  bool buildAround(Circuit* circuit, INPparseNode* parsedRoot, ExprMessageList& messages,
                   const ParseTreeOptions& options);
  void resolveNode(Circuit* circuit, INPparseNode* node, ExprMessageList& messages, const ParseTreeOptions& options,
                   std::unordered_set<const INPparseNode*>& visited);
  void registerControlVariable(Circuit* circuit, INPparseNode* node, const ParseTreeOptions& options);
  void rewriteTimeDerivative(Circuit* circuit, INPparseNode* node, const ParseTreeOptions& options);
  void expandUserCall(Circuit* circuit, INPparseNode* node, ExprMessageList& messages, const ParseTreeOptions& options,
                      std::unordered_set<const INPparseNode*>& visited);
  template <class T>
  std::int32_t evaluateWalk(Circuit* circuit, T* value, T* variableValues, T* derivativeValues, bool* overflow,
                            ExpressionProbeSink* probeSink);
  std::int32_t evaluateValueWalk(Circuit* circuit, double* value, DistributionScope* scope);
  std::int32_t tooLargeToEvaluate();
  void refuseTextLeft(const char* rest, const ParserOptions& options);
  void adopt(INPparseNode*& slot);
  std::int32_t noExpression();
  // Position of a controlling variable, appended when the tree lacks it.
  std::int32_t variableIndex(const DerivativeVariable& variable);
  void bindParameter(Circuit* circuit, INPparseNode* node, const ParseTreeOptions& options);

  // The circuit whose live-tree set holds this tree.
  Circuit* owner_ = nullptr;
};

