// An instance or model parameter given as an expression, kept by the
// parameter layer until the expression engine evaluates it, and the list of
// them that every instance and model owns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/kelvar/YRef.h"
#include "platform/kelvar/YString.h"

class Circuit;
class IFparamValue;
struct CKTnode;
struct DEVinstance;
struct DEVmodel;
struct DEVinstanceExt;
struct IFparamInfo;
struct DEVmodelExt;
class INPparseTree;

class ParameterExpression {
public:
  ParameterExpression(const char* text, int id, int index, std::int32_t flags, DEVmodel* owningModel,
                      DEVinstance* owningInstance)
      : paramId(id), vectorIndex(index), instance(owningInstance), model(owningModel), text_(text),
        expressionText(text_.c_str()), parseFlags(flags) {}
  virtual ~ParameterExpression() = default;
  ParameterExpression(const ParameterExpression&) = delete;
  ParameterExpression& operator=(const ParameterExpression&) = delete;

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

  std::int32_t paramId;
  std::int32_t vectorIndex; // element of a vector parameter, or -1
  DEVinstance* instance;    // null for a model parameter
  DEVmodel* model;          // the instance's model, or the model itself

private:
  // The caller's text may live in a buffer that is reused before the
  // expression is evaluated, so the expression keeps its own copy.
  const YString text_;

public:
  const char* expressionText; // the expression's own copy
  bool done = false;          // needs no further evaluation (also: skipped by copies)
  std::int32_t parseFlags;    // the value's auxiliary word
  std::shared_ptr<INPparseTree> tree; // parsed on first need; null while the text does not parse
};

// A node parameter ("ic", "nodeset", ...) given as an expression.
class NodeParameterExpression : public ParameterExpression {
public:
  NodeParameterExpression(const char* text, int id, CKTnode* owningNode)
      : ParameterExpression(text, id, -1, 0, nullptr, nullptr), node(owningNode) {}
  int assign(Circuit* circuit, IFparamValue* value) override;
  void reportError(Circuit* circuit, const YString& messages) override;

  CKTnode* node;
};

// At most one expression per parameter of an owner: putting one removes an
// equal older entry and appends the new one.
class ExpressionParamList {
public:
  void put(const YRef<ParameterExpression>& expression);
  const std::vector<YRef<ParameterExpression>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

private:
  std::vector<YRef<ParameterExpression>> entries_;
};

// The descriptor of the parameter an instance or model expression sets; null
// for a node parameter or an unknown one.
const IFparamInfo* CKTexpressionParamInfo(Circuit* circuit, const ParameterExpression& expression);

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
