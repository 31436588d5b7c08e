// Symbolic differentiation of expression trees. Every sum, product and
// quotient goes through the folding constructors, so terms with a constant
// zero factor vanish as the derivative is built.
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/ExprInternalError.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/VariableReach.h"

namespace {

// Builds the tree of a partial derivative by walking an expression tree from its top and applying
// the sum, product, quotient, power and chain rules. ExpressionParser::differentiate sets up one
// Differentiator for a run; derive looks a node up in the cache and otherwise hands it to
// deriveNode, which comes back to derive for the operands. The result points into the source tree
// as well as to new nodes, since the product rule reuses the underived operands, so changing a
// source node in place would change its derivatives too. A null from internalError means failure
// and travels up to the caller of differentiate. isSameVariable decides which leaves contribute a
// 1.
constexpr const char* ParserModule = "Ckt\\CKTparser";

// Serves one variable only: derived_ and zero_ hold results for variable_, so an instance cannot
// be reused for another one. It keeps references to the parser state and the variable, which must
// outlive it.
class Differentiator {
public:
  Differentiator(ParserState& state, const DerivativeVariable& variable, Circuit* circuit,
                 const VariableReach* reach)
      : s_(state), variable_(variable), circuit_(circuit), reach_(reach) {}

  // The derivative of each distinct node is built once: an operand shared by
  // several parents (as the power rewrites make) shares its derivative too.
  // A sub-tree that does not reach the variable gets one shared 0 without
  // being walked.
  INPparseNode* derive(INPparseNode* node) {
    guardExpressionStack();
    // Must come before the cache and the walk: an independent call with an identifier slopeOf does
    // not know yields 0 here, where walking it would report an internal error. The reach has to
    // describe the same variable, or a real slope would turn into 0.
    if (reach_ && reach_->isIndependent(node)) {
      if (!zero_)
        zero_ = constant(0);
      return zero_;
    }
    if (const auto it = derived_.find(node); it != derived_.end())
      return it->second;
    INPparseNode* derivative = deriveNode(node);
    // A null result is stored too, so a second parent of a failed node gets the null back without
    // a second report.
    derived_.emplace(node, derivative);
    return derivative;
  }

private:
  INPparseNode* deriveNode(INPparseNode* node);
  INPparseNode* constant(double v) { return s_.makeConstant(v); }
  // A constant other than 0 plus or minus a constant +0 is that constant, kept rather than
  // folded into a new node: along a long sum every level adds such a 0.
  INPparseNode* add(INPparseNode* a, INPparseNode* b) {
    if (isPlusZero(b) && isFiniteConstant(a))
      return a;
    if (isPlusZero(a) && isFiniteConstant(b))
      return b;
    return s_.makeBinary(circuit_, Add, a, b);
  }
  // Only a zero on the right has a shortcut. A zero on the left must go through the constructor,
  // because 0 - b is -b and not b.
  INPparseNode* sub(INPparseNode* a, INPparseNode* b) {
    if (isPlusZero(b) && isFiniteConstant(a))
      return a;
    return s_.makeBinary(circuit_, Sub, a, b);
  }
  static bool isPlusZero(const INPparseNode* x) { return x->isConstant(0) && !std::signbit(x->value); }
  // Excludes 0 as well as infinities and NaN, so 0 + 0 still goes to makeBinary.
  static bool isFiniteConstant(const INPparseNode* x) {
    return x->isConstant() && x->value != 0 && std::isfinite(x->value);
  }
  INPparseNode* mul(INPparseNode* a, INPparseNode* b) { return s_.makeBinary(circuit_, Mul, a, b); }
  INPparseNode* div(INPparseNode* a, INPparseNode* b, std::int32_t kind = Div) {
    return s_.makeBinary(circuit_, kind, a, b);
  }
  INPparseNode* pow(INPparseNode* a, INPparseNode* b, std::int32_t kind = Pow) {
    return s_.makeBinary(circuit_, kind, a, b);
  }
  INPparseNode* square(INPparseNode* x) { return pow(x, constant(2)); }
  INPparseNode* call(std::int32_t id, INPparseNode* x) { return s_.makeUnaryCall(circuit_, id, x); }
  INPparseNode* call(std::int32_t id, INPparseNode* a, INPparseNode* b) {
    return s_.makeBinaryCall(circuit_, id, a, b);
  }
  // Gives the null that the derive methods test for before they build a node from an operand's
  // derivative.
  INPparseNode* internalError(int line) {
    reportExprInternalError(ParserModule, line);
    return nullptr;
  }

  // d(left) and d(right) of a two-operand node; false when either has none.
  bool deriveOperands(INPparseNode* node, INPparseNode*& da, INPparseNode*& db) {
    da = derive(node->left);
    // The right operand is not walked once the left has failed, so db alone tells whether both
    // exist.
    db = da ? derive(node->right) : nullptr;
    return db != nullptr;
  }
  INPparseNode* deriveCall1(INPparseNode* node);
  INPparseNode* slopeOf(std::int32_t id, INPparseNode* x, int line);
  INPparseNode* derivePower(INPparseNode* node);
  INPparseNode* deriveSmoothLogic(INPparseNode* node, bool isOr);
  INPparseNode* deriveCallN(INPparseNode* node);

  ParserState& s_;
  const DerivativeVariable& variable_;
  Circuit* circuit_;
  const VariableReach* reach_;
  INPparseNode* zero_ = nullptr;
  std::unordered_map<const INPparseNode*, INPparseNode*> derived_;
};

INPparseNode* Differentiator::deriveNode(INPparseNode* node) {
  if (!node)
    return internalError(__LINE__);
  switch (node->kind) {
  case Constant:
  case SpecialVariable:
  case Distribution:
  case OrOr:
  case XorXor:
  case AndAnd:
  case Eq:
  case Ne:
  case Lt:
  case Gt:
  case Le:
  case Ge:
    // The operands are not walked: comparisons and the doubled logic operators give a result that
    // is flat between its switching points, so their slope is 0 even where an operand depends on
    // the variable.
    return constant(0);
  case ControlVariable:
    return constant(ExpressionParser::isSameVariable(circuit_, node, variable_) ? 1 : 0);
  case ArgumentList:
    // deriveCallN takes its own list apart along the left links and never passes those links here.
    // This case records an error but returns 0 and not null, so the rest of the tree is still
    // derived.
    s_.addError("Unexpected argument list");
    return constant(0);
  case Add:
  case Sub: {
    INPparseNode *da, *db;
    if (!deriveOperands(node, da, db))
      return nullptr;
    return node->kind == Add ? add(da, db) : sub(da, db);
  }
  case Mul: {
    INPparseNode *da, *db;
    if (!deriveOperands(node, da, db))
      return nullptr;
    // Product rule. For x * 3 this is 1 * 3 + x * 0, where the second product folds to 0.
    return add(mul(da, node->right), mul(node->left, db));
  }
  case Div: {
    INPparseNode *da, *db;
    if (!deriveOperands(node, da, db))
      return nullptr;
    // With a divisor that does not vary, the quotient rule shortens to da / b. For x / 2 that is 1
    // / 2, where the full rule would build (1 * 2 - x * 0) / 2^2.
    if (db->isConstant(0))
      return div(da, node->right);
    return div(sub(mul(da, node->right), mul(node->left, db)), square(node->right));
  }
  case Pow:
    return derivePower(node);
  case Or:
  case DigOr:
    return deriveSmoothLogic(node, true);
  case And:
  case DigAnd:
    return deriveSmoothLogic(node, false);
  case Call1:
    return deriveCall1(node);
  case TableCall: {
    INPparseNode* dx = derive(node->left);
    // Chain rule: the table's own slope at this node times the derivative of its argument.
    return dx ? mul(s_.makeTableDerivative(node), dx) : nullptr;
  }
  case ParamRef:
    return s_.makeParameterDerivative(node, variable_, circuit_);
  case Atan2: {
    INPparseNode* a = node->left;
    INPparseNode* b = node->right;
    INPparseNode *da, *db;
    if (!deriveOperands(node, da, db))
      return nullptr;
    // Slope of the angle of a over b. With a = 1, b = 2, da = 1 and db = 0 it gives (2 * 1 - 1 *
    // 0) / (1 + 4) = 0.4.
    return div(sub(mul(b, da), mul(a, db)), add(square(a), square(b)));
  }
  case Max:
  case Min: {
    INPparseNode* a = node->left;
    INPparseNode* b = node->right;
    INPparseNode *da, *db;
    if (!deriveOperands(node, da, db))
      return nullptr;
    // Both weights pass a difference through 51, with opposite signs. For Max with a = 5 and b =
    // 3, a's weight is 51 of 2 and b's is 51 of -2; Min swaps the two differences. Since slopeOf
    // gives 51 a slope of 0, a further derivative leaves the weights out.
    INPparseNode* aWins = call(51, node->kind == Max ? sub(a, b) : sub(b, a));
    INPparseNode* bWins = call(51, node->kind == Max ? sub(b, a) : sub(a, b));
    return add(mul(da, aWins), mul(db, bWins));
  }
  case CallN:
    return deriveCallN(node);
  case LnExp1: {
    INPparseNode* da = derive(node->left);
    // Only the left operand is derived; the right one is handed to 61 unchanged, as part of the
    // slope.
    return da ? mul(call(61, node->left, node->right), da) : nullptr;
  }
  default:
    return internalError(__LINE__);
  }
}

INPparseNode* Differentiator::derivePower(INPparseNode* node) {
  INPparseNode* a = node->left;
  INPparseNode* b = node->right;
  INPparseNode* da = derive(a);
  if (!da)
    return nullptr;
  // Applies to the two branches that lower the exponent by 1; the general formula at the end uses
  // 60 instead.
  const std::int32_t innerKind = s_.options.zeroSqrtZeroDeriv ? PowAlt : Pow;
  // Constant exponent: x^3 becomes 3 * x^2 * 1. The exponent is never derived here and no
  // logarithm term is built.
  if (b->isConstant())
    return mul(mul(b, pow(a, constant(b->value - 1), innerKind)), da);
  INPparseNode* db = derive(b);
  if (!db)
    return nullptr;
  // The same rule for a parameter as exponent, once its derivative has proved to be 0. The value
  // is not known as a constant here, so b - 1 is built as a tree.
  if (b->kind == ParamRef && db->isConstant(0))
    return mul(mul(b, pow(a, sub(b, constant(1)), innerKind)), da);
  // General rule: the base's part through 60, plus a^b * 36(a) * db for the exponent's part. The
  // original power node is reused as the a^b factor and not built again.
  return add(mul(call(60, a, b), da), mul(mul(node, call(36, a)), db));
}

// Smooth logic: the output moves by S = (OH - OL)/(VH - VL) across the input
// band [VL, VH], limited by how far the other input lets the gate switch.
INPparseNode* Differentiator::deriveSmoothLogic(INPparseNode* node, bool isOr) {
  const LogicLevels& logic = s_.options.logic;
  INPparseNode* a = node->left;
  INPparseNode* b = node->right;
  INPparseNode *da, *db;
  if (!deriveOperands(node, da, db))
    return nullptr;
  const double band = logic.threshHigh - logic.threshLow;
  // Distance of the other input from the level at which it decides the output alone: below
  // threshHigh for OR, above threshLow for AND. With threshHigh = 3 and the other input at 2.5,
  // the OR distance is 0.5. It then goes through 52 and is combined with the band width by 56.
  auto room = [&](INPparseNode* other) {
    INPparseNode* distance =
        isOr ? sub(constant(logic.threshHigh), other) : sub(other, constant(logic.threshLow));
    return call(56, call(52, distance), constant(band));
  };
  auto term = [&](INPparseNode* x, INPparseNode* dx, INPparseNode* other) {
    return mul(mul(call(48, x), constant(logic.gain())), mul(dx, room(other)));
  };
  // Each input's slope is limited by the other input, hence the crossed arguments.
  return add(term(a, da, b), term(b, db, a));
}

INPparseNode* Differentiator::deriveCallN(INPparseNode* node) {
  // A call node whose identifier names no multi-argument built-in (such as a
  // node whose identifier was never set) has no partial derivatives.
  const BuiltinFunctionDef* row = BuiltinFunctionTable::findById(node->functionId);
  if (!row || row->shape != BuiltinShape::MultiArgument)
    return internalError(__LINE__);
  std::vector<INPparseNode*> arguments;
  INPparseNode* list = node->left;
  // The list nests to the left: f(x, y, z) holds ((x, y), z). The loop meets z, then y, and stops
  // on x, which is no list node; inserting at the front restores the written order.
  for (; list && list->kind == ArgumentList; list = list->left)
    arguments.insert(arguments.begin(), list->right);
  if (list)
    arguments.insert(arguments.begin(), list);
  INPparseNode* sum = nullptr;
  // Runs from the last argument to the first, so three terms nest as t1 + (t2 + t3). Partials are
  // numbered from 1, hence k + 1, and each partial call receives the complete argument list.
  for (std::size_t k = arguments.size(); k-- > 0;) {
    INPparseNode* dk = derive(arguments[k]);
    if (!dk)
      return nullptr;
    INPparseNode* term =
        mul(dk, s_.makePartialCall(node->functionId, node->left, static_cast<std::int32_t>(k + 1)));
    sum = sum ? add(term, sum) : term;
  }
  // A call without arguments leaves sum null, which must not be returned as it would read as a
  // failure.
  return sum ? sum : constant(0);
}

INPparseNode* Differentiator::deriveCall1(INPparseNode* node) {
  INPparseNode* dx = derive(node->left);
  if (!dx)
    return nullptr;
  // Passes its own line, so an identifier without a slope is reported at this place and not inside
  // slopeOf.
  INPparseNode* slope = slopeOf(node->functionId, node->left, __LINE__);
  return slope ? mul(slope, dx) : nullptr;
}

// f'(x) of the one-argument built-in `id`.
INPparseNode* Differentiator::slopeOf(std::int32_t id, INPparseNode* x, int line) {
  // Every built-in that can be derived needs a case, as the default is an error. The outer factor
  // dx is left to deriveCall1.
  switch (id) {
  case 27:
    // The argument of 40 falls to 0 at x = 1 and x = -1, where the divisor needs the AltDiv kind.
    // In case 30 the argument is at least 1, and plain Div is used.
    return div(constant(-1), call(40, sub(constant(1), square(x))), AltDiv);
  case 28:
    return div(constant(1), call(40, sub(square(x), constant(1))), AltDiv);
  case 29:
    return div(constant(1), call(40, sub(constant(1), square(x))), AltDiv);
  case 30:
    return div(constant(1), call(40, add(square(x), constant(1))));
  case 31:
    return div(constant(1), add(square(x), constant(1)));
  case 32:
    return div(constant(1), sub(constant(1), square(x)));
  case 33:
    // 33 and 38 lead to each other: 38 gives 33, and 33 gives 44 of 38, so repeated derivatives
    // stay within these cases.
    return call(44, call(38, x));
  case 34:
    return call(39, x);
  case 35:
    return call(35, x);
  case 36:
    return div(constant(1), x);
  case 37:
    return div(constant(0.4342944819032518), x);
  case 38:
    return call(33, x);
  case 39:
    return call(34, x);
  case 40:
    if (s_.options.zeroSqrtZeroDeriv)
      return call(41, x);
    return div(call(46, x), mul(constant(2), call(40, x)));
  case 42:
    return div(constant(1), square(call(33, x)));
  case 43:
    return div(constant(1), square(call(34, x)));
  case 44:
    return constant(-1);
  case 45:
    return call(46, x);
  case 49:
    return mul(constant(-s_.options.logic.slope()), call(48, x));
  case 52:
    return call(51, x);
  case 57:
    return call(43, x);
  case 58:
    return call(59, x);
  case 96:
    return constant(1);
  case 46:
  case 50:
  case 51:
  case 53:
  case 90:
    // Flat functions are listed so that they yield 0 and do not fall into the default.
    return constant(0);
  default:
    return internalError(line);
  }
}

} // namespace

INPparseNode* ExpressionParser::differentiate(ParserState& state, INPparseNode* node,
                                              const DerivativeVariable& variable, Circuit* circuit,
                                              const VariableReach* reach) {
  // A fresh object for each call keeps cached derivatives of one variable away from another.
  // Without a reach, every sub-tree is walked.
  return Differentiator(state, variable, circuit, reach).derive(node);
}

// Decides whether a leaf is the variable itself. Voltages may match by name or by equation number,
// which needs a circuit; without one, an alias counts as a different node. Branch currents match
// by name alone, ignoring case.
bool ExpressionParser::isSameVariable(Circuit* circuit, const INPparseNode* node,
                                      const DerivativeVariable& variable) {
  if (node->name.equalsNoCase("v") && variable.type == DerivativeVariable::NodeVoltage) {
    // The same name, or (through the node table) an alias of the same node.
    if (node->text == variable.name)
      return true;
    if (!circuit)
      return false;
    CKTnode* circuitNode = nullptr;
    return CKTfindNodeByName(circuit, &circuitNode, node->text.c_str()) == 0 && circuitNode &&
           circuitNode->number == variable.equation;
  }
  if (node->name.equalsNoCase("i") && variable.type == DerivativeVariable::BranchCurrent)
    return node->text.equalsNoCase(variable.name.view());
  return false;
}
