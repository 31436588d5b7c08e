// Parameters of instances, models and nodes given as expressions, kept by
// the parameter layer until the expression engine evaluates them, and the
// list of them that every instance, model and node owns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/expr/ExpressionObject.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

class Circuit;
class IFparamValue;
struct CKTnode;
struct DEVinstance;
struct DEVmodel;
struct DEVinstanceExt;
struct IFparamInfo;
struct DEVmodelExt;
class INPparseTree;
struct ParameterRandomKeys;

// Names one parameter of one instance or model.
class ParameterInfo : public ExpressionObject {
public:
  ParameterInfo(int id, int index, DEVmodel* owningModel, DEVinstance* owningInstance)
      : paramId(id), vectorIndex(index), instance(owningInstance), model(owningModel) {}

  // "R1" for an instance's value parameter, "R1.tc1" for another one; a
  // model parameter under its only instance's name, else the model's; a
  // vector element with "[index]".
  YString describe(Circuit* circuit) const override;
  // The value the device holds now (0 when it cannot be asked).
  double currentValue(Circuit* circuit) const override;
  // The parameter's descriptor; null for a node parameter or an unknown id.
  const IFparamInfo* findParamInfo(Circuit* circuit) const;

  std::int32_t paramId;
  std::int32_t vectorIndex; // element of a vector parameter, or -1
  DEVinstance* instance;    // null for a model parameter
  DEVmodel* model;          // the instance's model, or the model itself
};

class ParameterExpression : public ParameterInfo {
public:
  ParameterExpression(const char* text, int id, int index, std::int32_t flags, DEVmodel* owningModel,
                      DEVinstance* owningInstance)
      : ParameterInfo(id, index, owningModel, owningInstance), text_(text), expressionText(text_.c_str()),
        parseFlags(flags) {}

  // The parsed expression, parsed on first need; null (messages appended)
  // while the text does not parse.
  INPparseTree* getTree(Circuit* circuit, std::vector<YString>& messages);
  // A fresh nominal value of the expression, not handed to the owner; 0 when
  // it does not parse or evaluate.
  double evaluate(Circuit* circuit) override;
  // Hands an evaluated value to the owner; 0, or the owner's refusal.
  virtual int assign(Circuit* circuit, IFparamValue* value);
  // Reports that the expression cannot be evaluated, with the joined
  // messages, through the circuit's error list.
  virtual void reportError(Circuit* circuit, const YString& messages);

  // Two expressions stand for one parameter when id, index and owner agree.
  bool sameParameter(const ParameterExpression& other) const {
    return paramId == other.paramId && vectorIndex == other.vectorIndex && instance == other.instance &&
           model == other.model;
  }

private:
  // The caller's text may live in a buffer that is reused before the
  // expression is evaluated, so the expression keeps its own copy.
  const YString text_;

public:
  const char* expressionText; // the expression's own copy
  bool done = false;          // needs no further evaluation (also: skipped by copies)
  std::int32_t parseFlags;    // the value's auxiliary word
  std::shared_ptr<INPparseTree> tree; // parsed on first need; null while the text does not parse
  // The keys of the random variables the expression's calls name, built on
  // the first statistical pass and kept while what they name stays the same.
  std::shared_ptr<ParameterRandomKeys> randomKeys;
};

// A node parameter ("ic", "nodeset", ...) given as an expression.
class NodeParameterExpression : public ParameterExpression {
public:
  NodeParameterExpression(const char* text, int id, CKTnode* owningNode)
      : ParameterExpression(text, id, -1, 0, nullptr, nullptr), node(owningNode) {}
  // The node's name and the parameter's keyword: "out.ic".
  YString describe(Circuit* circuit) const override;
  int assign(Circuit* circuit, IFparamValue* value) override;
  void reportError(Circuit* circuit, const YString& messages) override;

  CKTnode* node;
};

// At most one expression per parameter of an owner: putting one removes an
// equal older entry and appends the new one.
// The kind of owner whose parameters a list holds.
enum class ExpressionOwner { Instance, Model, Node };

class ExpressionParamList {
public:
  explicit ExpressionParamList(ExpressionOwner owner);
  ~ExpressionParamList();
  ExpressionParamList(const ExpressionParamList&) = delete;
  ExpressionParamList& operator=(const ExpressionParamList&) = delete;

  // Whether a list of the kind exists anywhere in the process: while none
  // does, a pass over the owners of that kind has nothing to evaluate.
  static bool anyExists(ExpressionOwner owner);

  void put(const YRef<ParameterExpression>& expression);
  const std::vector<YRef<ParameterExpression>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

private:
  ExpressionOwner owner_;
  std::vector<YRef<ParameterExpression>> entries_;
};

// Stores an expression-valued parameter in the owner's list, creating the
// list on first use.
void DEVstoreInstanceExpression(DEVinstance* instance, const char* text, int id, int index, std::int32_t flags);
void DEVstoreModelExpression(DEVmodel* model, const char* text, int id, int index, std::int32_t flags);
// The owner's list, or null when it has none.
const ExpressionParamList* DEVinstanceExpressions(const DEVinstance* instance);
const ExpressionParamList* DEVmodelExpressions(const DEVmodel* model);
// Whether an instance has any expression-valued parameter.
inline bool DEVhasExpressionParams(const DEVinstance* instance) {
  const ExpressionParamList* list = DEVinstanceExpressions(instance);
  return list && !list->empty();
}
