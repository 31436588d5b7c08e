// table() and tablex(), and the handlers of TableCall and TableSlope nodes.
// All of them share ArbLookUpTable::lookup and its search state.
#include "kernel/expr/TableFunctions.h"

#include <memory>

#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/CallArguments.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/ExprInternalError.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ImplForms.h"
#include "kernel/expr/StackSpace.h"

namespace {

// Ties each table call to a lookup object and evaluates it. prepareTable registers an
// ArbLookUpTable in the parser state and writes its id into the call's last argument;
// evaluateTableCall later reads that id back through callTable, reloads points that are not
// constant, and looks up the first argument. The node handlers take the table straight from
// node->object instead, and evalTableSlope depends on the search state left by the lookup before
// it.
constexpr const char* EvalModule = "Ckt\\CKTeval";

// The table of a call, by the identifier its hook stored; the tables of the
// tree being evaluated are searched.
ArbLookUpTable* callTable(const EvalContext& context, std::int32_t id) {
  if (!context.tree || id < 0)
    return nullptr;
  // Ids are matched, not positions. An entry of another type fails the cast and gives null, just
  // like an id that is not listed.
  for (const auto& table : context.tree->parser.tables)
    if (table->id == static_cast<std::uint32_t>(id))
      return dynamic_cast<ArbLookUpTable*>(table.get());
  return nullptr;
}

template <bool Extrapolate>
struct BuiltinTable {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    return evaluateTableCall<T>(context, node, derivative, Extrapolate);
  }
};

} // namespace

const CallNImpl implTable = callNImplOf<BuiltinTable<false>>();
const CallNImpl implTablex = callNImplOf<BuiltinTable<true>>();

template <class T>
T evaluateTableCall(EvalContext& context, const INPparseNode* call, std::int32_t derivative, bool extrapolate) {
  CallArguments<T> firstLast;
  // The first value is the lookup argument, the last one the table's id, so a table with constant
  // points costs no evaluation of its point arguments.
  collectCallArguments(firstLast, call, context, ArgumentCollectMode::CollectFirstLast);
  ArbLookUpTable* table = callTable(context, truncatedArgument(firstLast.values[1]));
  if (!table) {
    reportExprInternalError(EvalModule, __LINE__);
    return 0;
  }
  if (!(table->xConstant && table->yConstant)) {
    CallArguments<T> all;
    collectCallArguments(all, call, context, ArgumentCollectMode::CollectAll);
    // Skips the lookup argument in front and the id at the end: with x, two points and the id,
    // count is 6 and 4 values are passed from index 1.
    table->setPoints(all.values + 1, all.count - 2);
    // Numbers from 2 up address point coordinates in written order, which must follow the sorted
    // points. For 5 the point is (5 - 2) / 2 = 1 and the remainder 1; if that point sorts to
    // position 0, the result is 1 + 0 + 2 = 3.
    if (derivative > 1)
      derivative = derivative % 2 + 2 * table->sortedPosition((derivative - 2) / 2) + 2;
  }
  return table->lookup(firstLast.values[0], context, derivative, extrapolate);
}

bool prepareTable(Circuit*, ParserState& state, INPparseNode* node, std::int32_t*, std::uint8_t, std::int32_t*,
                  std::int32_t, ExpressionProbeSink*) {
  INPparseNode* list = node->left;
  const int count = countArguments(list);
  if (count < 2 || list->kind != ArgumentList || !list->right || !list->right->isConstant())
    return true;
  // The lookup argument and the id are not points: 6 arguments give (6 - 2) / 2 = 2 points.
  auto table = std::make_shared<ArbLookUpTable>((count - 2) / 2);
  table->loadArguments(list->left);
  state.tables.push_back(table);
  // Evaluation finds the table by this number, so the table must stay in state.tables as long as
  // the call is evaluated.
  list->right->value = table->id;
  return true;
}

// On failure the argument's code is returned and *out is left unwritten.
template <class T>
std::int32_t evalTableCall(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  guardExpressionStack();
  T x = 0;
  if (const std::int32_t code = evaluateNodeAs(node->left, &x, context))
    return code;
  *out = static_cast<ArbLookUpTable*>(node->object)->lookup(x, context, 0, false);
  return 0;
}

template <class T>
std::int32_t evalTableSlope(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  guardExpressionStack();
  // The slope belongs to the segment that the table's value, evaluated just
  // before in the same walk, has chosen; the argument's value is not used.
  T scratch = 0;
  // The argument is evaluated for its error code.
  if (const std::int32_t code = evaluateNodeAs(node->left, &scratch, context))
    return code;
  auto* table = static_cast<ArbLookUpTable*>(node->object);
  *out = static_cast<T>(table->clamped ? table->clampedSlope : table->slope(table->segment));
  return 0;
}

// The header only declares these templates, so each precision used elsewhere needs its
// instantiation here to link.
#define SIM_INSTANTIATE_TABLE(T)                                                                       \
  template T evaluateTableCall<T>(EvalContext&, const INPparseNode*, std::int32_t, bool);             \
  template std::int32_t evalTableCall<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);       \
  template std::int32_t evalTableSlope<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);
SIM_INSTANTIATE_TABLE(double)
SIM_INSTANTIATE_TABLE(Real80)
SIM_INSTANTIATE_TABLE(Quad)
#undef SIM_INSTANTIATE_TABLE
