// The tolerance and custom-distribution functions. Outside a statistical
// scope they are 1 and their calls are replaced by that constant while the
// tree is prepared; inside one they call the statistical operations.
#include "kernel/expr/ToleranceFunctions.h"

#include <cmath>
#include <limits>
#include <memory>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/CallArguments.h"
#include "kernel/expr/ExprInternalError.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ImplForms.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/StatisticalServices.h"
#include "kernel/expr/VariableContext.h"

namespace {

// Turns tolerance and distribution calls into random multipliers, or into 1 where nothing is to be
// drawn. The preparation hooks act first: without the statistical flag they replace the call by a
// constant, otherwise they raise the level to at least 2 and, for a distribution, register its
// table under the id in the last argument. At evaluation the two Builtin structs read the scope
// from the context, count the term, choose between the nominal value and a draw, and pass the draw
// to the installed statistical operations. Failures travel in context.argumentCode, beside the
// returned number.
constexpr const char* EvalModule = "Ckt\\CKTeval";

constexpr const char* OldDistributionDeprecated =
    "The functions Distribution(), DistributionL() and their aliasses UD() and UDL(), are not correctly implemented "
    "and have been deprecated. The functions Distribution2, Distribution2L() and their aliasses UD2() and UD2L() are "
    "corrected versions and should be used in new designs and replace instances of the old functions in old "
    "designs. You can continue to use the old functions and remove this error message by setting \".OPTIONS "
    "ALLOW_OLD_UD\".";

// Decides the default of the second argument: 3 for these ids, 0 for the worst-case and uniform
// ids 84 to 87.
bool isGaussian(std::int32_t id) { return (id >= 76 && id <= 79) || id == 88 || id == 89; }

// A statistical pass with no statistical analysis installed cannot draw: an
// internal error, and the call fails.
const StatisticalOperations* operationsOrFail(EvalContext& context) {
  const StatisticalOperations* operations = CKTstatisticalOperations();
  if (!operations) {
    reportExprInternalError(EvalModule, __LINE__);
    // The first error of an evaluation is kept; a later one does not overwrite it.
    if (context.argumentCode == 0)
      context.argumentCode = E_PANIC;
  }
  return operations;
}

// Ids 84 to 87 come in pairs that share one operation, and the odd id of a pair sets its last
// flag. An id outside the list gives the nominal multiplier 1.
double toleranceOperation(const StatisticalOperations& mc, std::int32_t id, double a1, double a2, double a3,
                          DistributionScope* scope) {
  switch (id) {
  case 76:
    return mc.CKTmcGausslim(a1, a2, a3, scope);
  case 77:
    return mc.CKTmcGaussliml(a1, a2, a3, scope);
  case 78:
    return mc.CKTmcGausslime(a1, a2, a3, scope);
  case 79:
    return mc.CKTmcGausslimel(a1, a2, a3, scope);
  case 84:
  case 85:
    return mc.CKTmcWc2(a1, a2, a3, scope, id == 85);
  case 86:
  case 87:
    return mc.CKTmcUnif2(a1, a2, a3, scope, id == 87);
  case 88:
    return mc.CKTmcGausssigma(a1, a2, a3, scope);
  case 89:
    return mc.CKTmcGausssigmal(a1, a2, a3, scope);
  default:
    return 1.0;
  }
}

struct BuiltinTolerance {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    CallArguments<T> arguments;
    // Done before the scope is tested, so the arguments are evaluated even when the result is the
    // nominal 1.
    collectCallArguments(arguments, node, context, ArgumentCollectMode::CollectAll);
    const double a1 = static_cast<double>(arguments.at(0, 0));
    const double a2 = static_cast<double>(arguments.at(1, isGaussian(node->functionId) ? 3 : 0));
    const double a3 = static_cast<double>(arguments.at(2, 0));
    DistributionScope* scope = context.scope;
    if (!scope)
      return derivative == 0 ? 1 : 0;
    // Counted ahead of the nominal and derivative tests, so the count does not depend on whether
    // this call goes on to draw.
    if (scope->keys)
      ++scope->keys->termCount;
    MonteCarloContext* monteCarlo = scope->monteCarlo;
    if (monteCarlo)
      monteCarlo->callArgument = a1;
    // The multiplier is treated as independent of the arguments, so its derivatives are 0.
    if (derivative != 0)
      return 0;
    // Unlike the distribution nodes, a collecting pass draws even when nominal.
    if (!monteCarlo || (monteCarlo->nonStatistical && !monteCarlo->collectOnly))
      return 1;
    const StatisticalOperations* operations = operationsOrFail(context);
    if (!operations)
      return 1;
    // A draw that cannot be made (a sigma count at or below 0) has no value:
    // the evaluation fails instead of looping or dividing by zero.
    const double drawn = toleranceOperation(*operations, node->functionId, a1, a2, a3, scope);
    // Infinity and NaN are still returned, but the code marks the evaluation as failed unless an
    // earlier error is already recorded.
    if (!std::isfinite(drawn) && context.argumentCode == 0)
      context.argumentCode = E_FPERROR;
    return static_cast<T>(drawn);
  }
};

// Gives null without a tree, for a negative id, for an id that is not registered, and for an entry
// of another type. Callers treat null as a missing table.
const DisributionLookUpTable* distributionTable(const EvalContext& context, std::int32_t id) {
  if (!context.tree || id < 0)
    return nullptr;
  for (const auto& table : context.tree->parser.distributions)
    if (table->id == static_cast<std::uint32_t>(id))
      return dynamic_cast<const DisributionLookUpTable*>(table.get());
  return nullptr;
}

struct BuiltinDistribution {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    DistributionScope* scope = context.scope;
    // Unlike in BuiltinTolerance, a derivative request leaves here before the term is counted or
    // the Monte Carlo context touched.
    if (derivative != 0)
      return 0;
    if (!scope)
      return 1;
    CallArguments<T> arguments;
    collectCallArguments(arguments, node, context, ArgumentCollectMode::CollectFirstLast);
    const T tolerance = arguments.values[0];
    // The last argument holds the id written by prepareDistribution; the first is the tolerance
    // that scales the deviation.
    const DisributionLookUpTable* table = distributionTable(context, truncatedArgument(arguments.values[1]));
    if (scope->keys)
      ++scope->keys->termCount;
    MonteCarloContext* monteCarlo = scope->monteCarlo;
    if (!monteCarlo)
      return 1;
    monteCarlo->callArgument = 0;
    const bool collect = monteCarlo->collectOnly != 0;
    // A normal pass needs both a table and a statistical run. A collecting pass goes on even
    // without a table, so that its draw below still takes place.
    if (!((table && !monteCarlo->nonStatistical) || collect))
      return 1;
    const std::int32_t id = node->functionId;
    const bool lot = id == 81 || id == 83;
    const bool old = id == 80 || id == 81;
    const StatisticalOperations* operations = operationsOrFail(context);
    // Outside a collecting pass the operations can keep this call at 1 by answering true here; a
    // collecting pass does not ask.
    if (!operations || (!collect && operations->CKTmcIsCurrentUdVariable(scope, lot)))
      return 1;
    // The lot flag only selects which draw is called; both results are halved before they index
    // the table.
    const double u = 0.5 * (lot ? operations->CKTmcUdlDraw : operations->CKTmcUdDraw)(1, 0, scope);
    // A table that failed to load is never found; its call stays nominal.
    if (!table)
      return 1;
    const T deviation = static_cast<T>(table->lookUp(u));
    // With tolerance 0.1 and deviation 0.5, ids 82 and 83 give 1.05, while ids 80 and 81 give the
    // product alone, 0.05.
    return old ? tolerance * deviation : tolerance * deviation + 1;
  }
};

// Clears the implementations of all three precisions, so that none of them can still be called for
// a node that is now the number 1.
void becomeNominal(INPparseNode* node) {
  node->kind = Constant;
  node->value = 1.0;
  node->right = nullptr;
  node->name = YString();
  node->implDouble = nullptr;
  node->implExtended = nullptr;
  node->implQuad = nullptr;
}

} // namespace

// No EvalContext is passed in, so an error code cannot be set here; the infinite result has to
// carry the failure. The operation's pointer is tested as well as the table, since it may be null
// by itself.
template <int Function>
double twoArgumentTolerance(double tolerance, double key, DistributionScope* scope) {
  const StatisticalOperations* operations = CKTstatisticalOperations();
  if (!operations || !operations->CKTmcTwoArgument) {
    reportExprInternalError(EvalModule, __LINE__);
    return std::numeric_limits<double>::infinity();
  }
  return operations->CKTmcTwoArgument(Function, tolerance, key, scope);
}

// The template body is visible only in this source file, so a function constant without a line
// here fails to link where it is used.
template double twoArgumentTolerance<ToleranceGauss>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceGaussL>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceUnif>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceUnifL>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceWc>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceWcL>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceGaussE>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceGaussEL>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceUnifE>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceUnifEL>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceWcE>(double, double, DistributionScope*);
template double twoArgumentTolerance<ToleranceWcEL>(double, double, DistributionScope*);

// One implementation serves all the ids of its group; apply tells them apart by node->functionId.
const CallNImpl implTolerance = callNImplOf<BuiltinTolerance>();
const CallNImpl implDistribution = callNImplOf<BuiltinDistribution>();

// Never refuses a call. A null level is allowed, and a level already above 2 is kept.
bool prepareTolerance(Circuit*, ParserState&, INPparseNode* node, std::int32_t*, std::uint8_t statistical,
                      std::int32_t* level, std::int32_t, ExpressionProbeSink*) {
  if (!statistical)
    becomeNominal(node);
  else if (level && *level < 2)
    *level = 2;
  return true;
}

bool prepareDistribution(Circuit* circuit, ParserState& state, INPparseNode* node, std::int32_t*,
                         std::uint8_t statistical, std::int32_t* level, std::int32_t, ExpressionProbeSink*) {
  if (!statistical) {
    becomeNominal(node);
    return true;
  }
  if (level && *level < 2)
    *level = 2;
  const std::int32_t id = node->functionId;
  // Reports only; preparation continues and the old function stays usable. Without a circuit or
  // option block the message is skipped.
  if (circuit && circuit->optionBlock && !circuit->optionBlock->allow_old_ud && (id == 80 || id == 81))
    CKTwriteError(circuit, "%s", OldDistributionDeprecated);
  INPparseNode* list = node->left;
  const int count = countArguments(list);
  // Without a constant last argument there is no place for an id, so the call is accepted with no
  // table registered.
  if (count < 2 || list->kind != ArgumentList || !list->right || !list->right->isConstant())
    return true;
  // For a tolerance, two pairs and the id, count is 6 and (6 - 1) / 2 gives 2 by integer division.
  auto table = std::make_shared<DisributionLookUpTable>((count - 1) / 2);
  // Written before build, so that a failed build leaves the call with an id that finds nothing in
  // state.distributions.
  list->right->value = table->id;
  if (!table->build(state, list->left))
    return false;
  // Registered only after a successful build, so distributionTable cannot return a half-loaded
  // table.
  state.distributions.push_back(table);
  return true;
}
