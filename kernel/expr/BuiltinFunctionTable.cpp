// The 93 rows of the built-in function table, their lookups by name and id, and
// the sets of statistical and lot-variant names generated from the rows.
#include "kernel/expr/BuiltinFunctionTable.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <unordered_set>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/MultiArgumentFunctions.h"
#include "kernel/expr/OperatorImpl.h"
#include "kernel/expr/ProbeReport.h"
#include "kernel/expr/StatisticalServices.h"
#include "kernel/expr/TableFunctions.h"
#include "kernel/expr/ToleranceFunctions.h"
#include "platform/support/YString.h"

namespace {

// The prepare hook is optional here: among the one-argument rows only "sqrt" passes one, and the
// others keep a null hook, which prepareCall treats as nothing to do.
constexpr BuiltinFunctionDef one(const char* name, std::int32_t id, const UnaryImpl* impl,
                                 BuiltinPrepareHook prepare = nullptr) {
  BuiltinFunctionDef row{name, id, BuiltinShape::OneArgument, impl};
  row.prepare = prepare;
  return row;
}
constexpr BuiltinFunctionDef two(const char* name, std::int32_t id, const BinaryImpl* impl) {
  // The initialisers are positional, so the null fills the one-argument implementation slot that
  // comes before the two-argument one. Reordering the struct's members would break these helpers.
  return {name, id, BuiltinShape::TwoArguments, nullptr, impl};
}
// All rows built here share one id, so an id alone cannot tell "gauss" from "unif"; what differs
// is the name, the generator and the lot flag. They carry a generator in place of an
// implementation and are always marked statistical.
constexpr BuiltinFunctionDef dist(const char* name, std::uint8_t lot, DistributionImpl* generator) {
  BuiltinFunctionDef row{name, DistributionFunctionId, BuiltinShape::Distribution};
  row.generator = generator;
  row.lotFlag = lot;
  row.statFlag = 1;
  return row;
}
// The length of the defaults is not checked against maxArgs. "limit" pairs 3 arguments with 3
// defaults, but the tolerance rows pair 3 with a single one and the unlimited rows also have one,
// so code that reads the defaults must go by the span's own size.
constexpr BuiltinFunctionDef multi(const char* name, std::int32_t id, const CallNImpl* impl, BuiltinPrepareHook prepare,
                                   std::int32_t maxArgs, std::int32_t hidden, std::span<const double> defaults,
                                   std::uint8_t stat, std::uint8_t lot) {
  BuiltinFunctionDef row{name, id, BuiltinShape::MultiArgument, nullptr, nullptr, impl};
  row.prepare = prepare;
  row.maxArgs = maxArgs;
  row.hiddenArgs = hidden;
  row.defaults = defaults;
  row.statFlag = stat;
  row.lotFlag = lot;
  return row;
}

// The rows hold spans into these arrays, not copies. They must therefore keep static storage,
// which also lets the table be a constant expression.
constexpr double twoZeros[] = {0, 0};
constexpr double threeZeros[] = {0, 0, 0};
constexpr double limitDefaults[] = {0, -1, 1};
constexpr double limitsDefaults[] = {0, -1, 1, 1};
constexpr double ifDefaults[] = {0, -1, 1, 0};
constexpr double oneZero[] = {0};
constexpr std::int32_t Unlimited = UnlimitedArguments;

// Rows may share an id, as aliases do, but then they need the same prepare hook, because
// prepareCall takes the last match while findById takes the first. Id 75 covers four comparisons
// with different implementations, so findById(75) yields the "lt" row for all of them. RowCount
// has to change with the list: extra rows do not compile, and missing ones leave default rows at
// the end.
constexpr std::array<BuiltinFunctionDef, BuiltinFunctionTable::RowCount> builtinRows = {{
    one("abs", 45, &implAbs),
    one("acos", 27, &implAcos),
    one("arccos", 27, &implAcos),
    one("asin", 29, &implAsin),
    one("arcsin", 29, &implAsin),
    one("atan", 31, &implAtan),
    one("arctan", 31, &implAtan),
    one("asinh", 30, &implAsinh),
    one("acosh", 28, &implAcosh),
    one("atanh", 32, &implAtanh),
    one("sin", 38, &implSin),
    one("cos", 33, &implCos),
    one("tan", 42, &implTan),
    one("sinh", 39, &implSinh),
    one("cosh", 34, &implCosh),
    one("tanh", 43, &implTanh),
    one("exp", 35, &implExp),
    one("ln", 36, &implLn),
    one("log", 37, &implLog10),
    one("log10", 37, &implLog10),
    one("sgn", 46, &implSgn),
    one("sqrt", 40, &implSqrt, &prepareChoiceProbe),
    one("u", 51, &implStep),
    one("stp", 51, &implStep),
    one("uramp", 52, &implURamp),
    one("floor", 53, &implFloor),
    one("int", 53, &implFloor),
    one("", 41, &implSqrtSlope),
    one("", 59, &implMagFuncSlope),
    one("", 48, &implLogicWindow),
    one("-", 44, &implNegate),
    one("~", 49, &implSmoothNot),
    one("!", 50, &implNot),
    one("magfunc", 58, &implMagFunc),
    one("lncosh", 57, &implLnCosh),
    one("_divzero", 90, &implDivZero),
    one("copy", 96, &implCopy),
    one("ddt", 64, &implZeroValued),
    one("sdt", 65, &implZeroValued),
    two("atan2", 54, &implAtan2),
    two("lnexp_1", 93, &implLnExp1),
    two("max", 55, &implMax),
    two("min", 56, &implMin),
    two("digor", 91, &implSmoothOr),
    two("digand", 92, &implSmoothAnd),
    two("", 60, &implPowDerivative),
    two("d_lnexp_1", 61, &implDLnExp1),
    dist("gauss", 0, &twoArgumentTolerance<ToleranceGauss>),
    dist("gaussL", 1, &twoArgumentTolerance<ToleranceGaussL>),
    dist("unif", 0, &twoArgumentTolerance<ToleranceUnif>),
    dist("unifL", 1, &twoArgumentTolerance<ToleranceUnifL>),
    dist("WC", 0, &twoArgumentTolerance<ToleranceWc>),
    dist("WCL", 1, &twoArgumentTolerance<ToleranceWcL>),
    dist("gaussE", 0, &twoArgumentTolerance<ToleranceGaussE>),
    dist("gaussEL", 1, &twoArgumentTolerance<ToleranceGaussEL>),
    dist("unifE", 0, &twoArgumentTolerance<ToleranceUnifE>),
    dist("unifEL", 1, &twoArgumentTolerance<ToleranceUnifEL>),
    dist("WCE", 0, &twoArgumentTolerance<ToleranceWcE>),
    dist("WCEL", 1, &twoArgumentTolerance<ToleranceWcEL>),
    multi("min_d", 94, &implMinD, &prepareChoiceProbe, 2, 0, twoZeros, 0, 0),
    multi("max_d", 95, &implMaxD, &prepareChoiceProbe, 2, 0, twoZeros, 0, 0),
    multi("lt", 75, &implCompareLt, &prepareCompareState, 3, 1, threeZeros, 0, 0),
    multi("gt", 75, &implCompareGt, &prepareCompareState, 3, 1, threeZeros, 0, 0),
    multi("le", 75, &implCompareLe, &prepareCompareState, 3, 1, threeZeros, 0, 0),
    multi("ge", 75, &implCompareGe, &prepareCompareState, 3, 1, threeZeros, 0, 0),
    multi("limit", 69, &implLimit, &prepareLimitProbe, 3, 0, limitDefaults, 0, 0),
    multi("limits", 70, &implLimits, nullptr, 4, 0, limitsDefaults, 0, 0),
    multi("if", 71, &implIf, &prepareIfMode, 4, 2, ifDefaults, 0, 0),
    multi("iff", 71, &implIf, &prepareIfMode, 4, 2, ifDefaults, 0, 0),
    multi("table", 73, &implTable, &prepareTable, Unlimited, 1, oneZero, 0, 0),
    multi("tablex", 74, &implTablex, &prepareTable, Unlimited, 1, oneZero, 0, 0),
    multi("gausslim", 76, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("gausstrunc", 76, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("gausssigma", 88, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("gausssigmal", 89, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("gaussliml", 77, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 1),
    multi("gausstruncl", 77, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 1),
    multi("gausslime", 78, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("gausstrunce", 78, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("gausslimel", 79, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 1),
    multi("gausstruncel", 79, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 1),
    multi("wc2", 84, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("wc2L", 85, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 1),
    multi("unif2", 86, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 0),
    multi("unif2l", 87, &implTolerance, &prepareTolerance, 3, 0, oneZero, 1, 1),
    multi("distribution", 80, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 0),
    multi("ud", 80, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 0),
    multi("distributionl", 81, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 1),
    multi("udl", 81, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 1),
    multi("ud2", 82, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 0),
    multi("ud2l", 83, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 1),
    multi("distribution2", 82, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 0),
    multi("distribution2l", 83, &implDistribution, &prepareDistribution, Unlimited, 1, oneZero, 1, 1),
}};

// Rows reached only by id have an empty name, never a null one.
static_assert(std::ranges::none_of(builtinRows, [](const BuiltinFunctionDef& row) { return row.name == nullptr; }));

using NameSet = std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual>;

// The set stores views of the rows' string literals, which live as long as the program, so no text
// is copied. The 101 is only a starting bucket count, not a limit on the names.
NameSet namesWhere(bool (*pick)(const BuiltinFunctionDef&)) {
  NameSet names(101);
  for (const BuiltinFunctionDef& row : builtinRows)
    if (pick(row))
      names.insert(row.name);
  return names;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::span<const BuiltinFunctionDef> BuiltinFunctionTable::rows() { return builtinRows; }

// The index must come from a successful search or from 0 to RowCount - 1. The -1 that findByName
// returns for an unknown name has to be handled before calling this.
const BuiltinFunctionDef& BuiltinFunctionTable::row(int index) {
  assert(index >= 0 && index < RowCount);
  return builtinRows[static_cast<std::size_t>(index)];
}

// Splits "limit@12" into the base "limit" and the tag 12. A name without a well-formed suffix
// comes back whole with tag 0, as do "limit@" and "a@1@2", whose text after the first "@" is not
// all digits. The base is a view into the caller's text and must not outlive it.
CallSiteName splitCallSiteSuffix(std::string_view name) {
  const std::size_t at = name.find('@');
  if (at == std::string_view::npos || at + 1 >= name.size())
    return {name, 0};
  // The digit test comes before the conversion because from_chars would accept a leading minus
  // sign, and "x@-3" must stay a plain name.
  const std::string_view digits = name.substr(at + 1);
  for (char c : digits)
    if (!isDigit(c))
      return {name, 0};
  std::int32_t tag = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
  // A digit string too large for 32 bits, such as "x@99999999999", ends here and keeps its suffix
  // as part of the name.
  if (error != std::errc() || end != digits.data() + digits.size())
    return {name, 0};
  return {name.substr(0, at), tag};
}

int BuiltinFunctionTable::findByName(std::string_view name) {
  const std::string_view base = splitCallSiteSuffix(name).base;
  // Four rows have an empty name and are meant to be reached by id only. Without this test an
  // empty name, or one like "@5" whose base is empty, would match one of them.
  if (base.empty())
    return -1;
  for (int i = RowCount - 1; i >= 0; --i)
    if (sp_EqualNoCase(builtinRows[static_cast<std::size_t>(i)].name, base))
      return i;
  return -1;
}

// Returns the first row with the id, so for aliases the spelling listed first wins: id 37 gives
// "log", not "log10". The result is null for an unknown id and otherwise points into the static
// table.
const BuiltinFunctionDef* BuiltinFunctionTable::findById(std::int32_t id) {
  for (const BuiltinFunctionDef& row : builtinRows)
    if (row.id == id)
      return &row;
  return nullptr;
}

// Returns false both when no row has the node's id and when the row's hook fails; a row without a
// hook counts as prepared.
bool BuiltinFunctionTable::prepareCall(Circuit* circuit, ParserState& state, INPparseNode* node,
                                       std::int32_t* stateWords, std::uint8_t statistical, std::int32_t* level,
                                       std::int32_t sourceKind, ExpressionProbeSink* probes) {
  const BuiltinFunctionDef* row = nullptr;
  for (int i = RowCount - 1; i >= 0 && !row; --i)
    if (builtinRows[static_cast<std::size_t>(i)].id == node->functionId)
      row = &builtinRows[static_cast<std::size_t>(i)];
  if (!row)
    return false;
  // The count is taken before the hook runs, since the hook receives the same sink and may
  // register probes of its own.
  const std::int32_t probesBefore = probes ? probes->probeCount : 0;
  const bool prepared =
      !row->prepare || row->prepare(circuit, state, node, stateWords, statistical, level, sourceKind, probes);
  // Fallback probe for a tagged call: it is added only if the hook succeeded and left the probe
  // count unchanged, so a call whose hook registered its own probe does not get a second one.
  if (prepared && probes && probes->probeCount == probesBefore && node->tag > 0 && probesWanted(circuit))
    registerNodeProbe(circuit, probes, node, CKTinternName(circuit, node->name.c_str()));
  return prepared;
}

bool isStatisticalFunctionName(std::string_view name) {
  // Built on the first call, which the language makes thread-safe, and only read afterwards. The
  // name is looked up whole, without the "@" splitting that findByName does.
  static const NameSet names = namesWhere([](const BuiltinFunctionDef& row) { return row.statFlag != 0; });
  return names.contains(name);
}

// Every row with the lot flag also has the statistical flag, so a name accepted here is accepted
// by isStatisticalFunctionName too. A new lot row should set both.
bool isLotFunctionName(std::string_view name) {
  static const NameSet names = namesWhere([](const BuiltinFunctionDef& row) { return row.lotFlag != 0; });
  return names.contains(name);
}
