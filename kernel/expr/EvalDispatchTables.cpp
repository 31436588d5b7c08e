// The three dispatch tables (double, 80-bit, binary128), generated from one
// list of which handler serves which node kind, and filled by the "Init" hook.
#include <array>
#include <mutex>

#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/NodeHandlers.h"
#include "kernel/expr/TableFunctions.h"
#include "platform/support/AutoFunc.h"

namespace {

// Names a handler without its precision. The handlers are templates, so one list can serve all
// three tables once handlerOf turns a name into the function for T.
enum class Handler {
  Binary,
  Call1,
  Constant,
  ControlVariable,
  ArgumentList,
  TableCall,
  TableSlope,
  ParamRef,
  SpecialVariable,
  SubExpression,
  CallN
};

struct HandlerRow {
  std::int32_t kind;
  Handler handler;
};

// Each kind listed here must be a valid index below NodeKindTableSize, as fill() uses it
// unchecked. Name and UserCall have no row: they must be resolved or expanded before a tree is
// evaluated.
constexpr auto handlerRows = std::to_array<HandlerRow>({
    {OrOr, Handler::Binary},           {XorXor, Handler::Binary},
    {AndAnd, Handler::Binary},         {Or, Handler::Binary},
    {And, Handler::Binary},            {Eq, Handler::Binary},
    {Ne, Handler::Binary},             {Lt, Handler::Binary},
    {Gt, Handler::Binary},             {Le, Handler::Binary},
    {Ge, Handler::Binary},             {Add, Handler::Binary},
    {Sub, Handler::Binary},            {Mul, Handler::Binary},
    {Div, Handler::Binary},            {Pow, Handler::Binary},
    {Distribution, Handler::Binary},   {Atan2, Handler::Binary},
    {Max, Handler::Binary},            {Min, Handler::Binary},
    {PowDerivative, Handler::Binary},  {DLnExp1, Handler::Binary},
    {AltDiv, Handler::Binary},         {PowAlt, Handler::Binary},
    {DigOr, Handler::Binary},          {DigAnd, Handler::Binary},
    {LnExp1, Handler::Binary},         {Call1, Handler::Call1},
    {Constant, Handler::Constant},     {ControlVariable, Handler::ControlVariable},
    {ArgumentList, Handler::ArgumentList}, {TableCall, Handler::TableCall},
    {TableSlope, Handler::TableSlope},     {ParamRef, Handler::ParamRef},
    {SpecialVariable, Handler::SpecialVariable}, {SubExpression, Handler::SubExpression},
    {CallN, Handler::CallN},
});

template <class T>
NodeHandler<T> handlerOf(Handler handler) {
  // There is no default case, so a compiler that checks enum switches can point out a new Handler
  // left without a case.
  switch (handler) {
  case Handler::Binary:
    return &evalBinary<T>;
  case Handler::Call1:
    return &evalCall1<T>;
  case Handler::Constant:
    return &evalConstant<T>;
  case Handler::ControlVariable:
    return &evalControlVariable<T>;
  case Handler::ArgumentList:
    return &evalArgumentList<T>;
  case Handler::TableCall:
    return &evalTableCall<T>;
  case Handler::TableSlope:
    return &evalTableSlope<T>;
  case Handler::ParamRef:
    return &evalParamRef<T>;
  case Handler::SpecialVariable:
    return &evalSpecialVariable<T>;
  case Handler::SubExpression:
    return &evalSubExpression<T>;
  case Handler::CallN:
    return &evalCallN<T>;
  }
  // Reached only by a value outside the enumerators; it gives the same internal error as an
  // unlisted kind.
  return &reportMissingHandler<T>;
}

// Every kind without a handler of its own reports the internal error, in
// every precision: a stray kind must not reach an empty entry.
template <class T>
void fill(EvalDispatchTable<T>& table) {
  // The default goes in first and the rows then overwrite their own entries; the other order would
  // wipe them. If a kind were listed twice, the later row would win.
  table.fill(&reportMissingHandler<T>);
  for (const HandlerRow& row : handlerRows)
    table[row.kind] = handlerOf<T>(row.handler);
}

// Static storage leaves these entries null until buildTablesOnce has run, so code outside reaches
// them through the getters below.
EvalDispatchTable<double> doubleTable;
EvalDispatchTable<Real80> extendedTable;
EvalDispatchTable<Quad> quadTable;
std::once_flag tablesBuilt;

void buildTablesOnce() {
  // Callers that arrive together wait here until one of them has filled all three tables. Nothing
  // in this file writes to them afterwards, so they can be read without a lock.
  std::call_once(tablesBuilt, [] {
    fill(doubleTable);
    fill(extendedTable);
    fill(quadTable);
  });
}

// Adapts buildFuncTable to the hook's signature; the hook's argument is not used.
void buildFuncTableHook(void*) { buildFuncTable(); }
AutoFunc buildFuncTableRegistration("Init", &buildFuncTableHook, "buildFuncTable");

} // namespace

void buildFuncTable() { buildTablesOnce(); }

const EvalDispatchTable<double>& getDoubleEvalTable() {
  // evaluateNodeAs comes through a getter for each node, so after the first call this must stay a
  // cheap check. The table returned lives as long as the program.
  buildTablesOnce();
  return doubleTable;
}
const EvalDispatchTable<Real80>& getExtendedEvalTable() {
  buildTablesOnce();
  return extendedTable;
}
const EvalDispatchTable<Quad>& getQuadEvalTable() {
  buildTablesOnce();
  return quadTable;
}
