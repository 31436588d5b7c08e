// The operator-precedence parse: a 28 by 28 action table over the token
// codes, a stack of 200 token records, and the reductions into nodes.
#include "kernel/expr/ExpressionParser.h"

#include <array>
#include <cassert>

#include "kernel/CktSymbolTable.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/ConstantFolding.h"
#include "kernel/expr/ExprLexer.h"
#include "kernel/expr/OperatorTable.h"
#include "kernel/expr/SpecialVariables.h"
#include "kernel/expr/UserFunctionContext.h"

namespace {

// run() treats Shift and ShiftPartner alike. The difference serves reduce(), which ends a handle
// at a Shift but carries on across a ShiftPartner, so that "(" with ")" and "?" with ":" are
// reduced together.
enum ParseAction : std::uint8_t { Reduce = 1, Shift = 2, ShiftPartner = 3, Fail = 4 };

// Slot 0 of the stack is the bottom marker, ordinary tokens may fill slots 1 to 199, and slot 200
// is left for a closing parenthesis; hence the array of StackSize + 1 records.
constexpr int StackSize = 200;

constexpr const char* SyntaxError = "Syntax error in expression";
constexpr const char* MismatchedParentheses = "Syntax error in expression. Mismatched parentheses";
constexpr const char* ConditionalError =
    "Syntax error in expression. Incorrect use of '?' ':' conditional expression. Use '.options "
    "disableTernaryConditional' to use ':' or '?' in a parameter name";

// This range test and binaryLevel both need the binary operator codes to be contiguous and to rise
// from the loosest to the tightest operator, so a new token must be placed by its precedence.
constexpr bool isBinaryToken(int code) { return code >= TokOrOr && code <= TokStarStar; }
constexpr bool isUnaryToken(int code) {
  return code == TokNegate || code == TokTilde || code == TokBang || code == TokUnaryPlus;
}

// Precedence level of a binary operator token: the code of the first token of
// its level, lowest first (==/!= share one level, so do the comparisons, the
// additive, the multiplicative and the power operators).
constexpr int binaryLevel(int code) {
  switch (code) {
  case TokNe:
    return TokEq;
  case TokGt:
  case TokLe:
  case TokGe:
    return TokLt;
  case TokMinus:
    return TokPlus;
  case TokDivide:
    return TokTimes;
  case TokStarStar:
    return TokPower;
  default:
    return code;
  }
}

// Decides what to do with `next` when `top` is the uppermost stacked token that is not a value.
// Binary operators of equal level reduce, so they group to the left: a-b-c is (a-b)-c, and a^b^c
// is (a^b)^c.
constexpr ParseAction actionFor(int top, int next) {
  const bool closing = next == TokEnd || next == TokClose || next == TokComma;
  if (isBinaryToken(top)) {
    if (isBinaryToken(next))
      return binaryLevel(next) <= binaryLevel(top) ? Reduce : Shift;
    if (isUnaryToken(next) || next == TokOpen || next == TokValue)
      return Shift;
    return Reduce; // end, ")", ",", "?" and ":"
  }
  // A unary operator is reduced before any binary one is shifted, so it binds tighter than even
  // the power operators: -a^b becomes (-a)^b.
  if (isUnaryToken(top))
    return next == TokOpen || next == TokValue ? Shift : Reduce;
  switch (top) {
  case TokEnd:
    return closing || next == TokColon ? Fail : Shift;
  case TokOpen:
    if (next == TokEnd || next == TokColon)
      return Fail;
    return next == TokClose ? ShiftPartner : Shift;
  case TokClose:
    return next == TokOpen || next == TokValue ? Fail : Reduce;
  // run() skips values when it looks for the top operator, so this row matters to reduce() when
  // two values stand side by side. In "a b + c" it widens the handle to four records, a shape that
  // reduceHandle refuses.
  case TokValue:
    return next == TokValue ? Fail : Reduce;
  // Reducing at the next comma makes argument lists nest to the left: a,b,c becomes ((a,b),c), the
  // shape that argumentNodesInOrder and countArguments walk.
  case TokComma:
    if (closing)
      return Reduce;
    return next == TokColon ? Fail : Shift;
  case TokQuestion:
    if (closing)
      return Fail;
    return next == TokColon ? ShiftPartner : Shift;
  // A "?" after ":" is shifted, so a?b:c?d:e groups as a?b:(c?d:e). A second ":" reduces instead:
  // in a?b?c:d:e it completes b?c:d before it pairs with the outer "?".
  case TokColon:
    return closing || next == TokColon ? Reduce : Shift;
  default:
    return Fail;
  }
}

constexpr auto actionTable = [] {
  std::array<std::array<ParseAction, ExprTokenCount>, ExprTokenCount> table{};
  for (int top = 0; top < ExprTokenCount; ++top)
    for (int next = 0; next < ExprTokenCount; ++next)
      table[static_cast<std::size_t>(top)][static_cast<std::size_t>(next)] = actionFor(top, next);
  return table;
}();

ParseAction action(int top, int next) {
  assert(top >= 0 && top < ExprTokenCount && next >= 0 && next < ExprTokenCount);
  return actionTable[static_cast<std::size_t>(top)][static_cast<std::size_t>(next)];
}

// Parses one text per object: the stack starts empty and the lexer advances the caller's cursor.
// Operands stay on the stack as plain tokens and become nodes when a reduction, or the end of the
// parse, passes them to valueNode.
class PrecedenceParser {
public:
  PrecedenceParser(ParserState& state, const char*& cursor, const ParserOptions& options, bool& usesAmbiguous)
      : state_(state), options_(options), usesAmbiguous_(usesAmbiguous), lexer_(state, options, cursor) {}

  INPparseNode* run();

private:
  INPparseNode* fail(const char* message) {
    state_.addError("%s", message);
    return nullptr;
  }
  bool inIfCondition(const TokenRecord& incoming) const;
  bool reduce(int topOperator);
  INPparseNode* reduceHandle(int first, int last);
  // `wholeArgumentList`: the value is the whole argument list of a call.
  INPparseNode* valueNode(const TokenRecord& entry, bool wholeArgumentList = false);
  INPparseNode* operatorNode(int token, INPparseNode* a, INPparseNode* b);
  INPparseNode* callWithList(std::string_view name, INPparseNode* a, INPparseNode* b) {
    INPparseNode* list = operatorNode(TokComma, a, b);
    return list ? ExpressionParser::makeCall(state_, name, list, options_, usesAmbiguous_) : nullptr;
  }

  ParserState& state_;
  const ParserOptions& options_;
  bool& usesAmbiguous_;
  ExprLexer lexer_;
  std::array<TokenRecord, StackSize + 1> stack_;
  int top_ = 0;
};

// True between "IF(" and its first comma: the stack, with the incoming token
// as if pushed, is scanned from the bottom, following the open parentheses.
// Inside the parentheses of a call nested in the condition (max(a, b^c)) the
// flag stays true; a comma of the IF itself ends it, and so does its ")".
bool PrecedenceParser::inIfCondition(const TokenRecord& incoming) const {
  struct OpenParenthesis {
    bool opensIf;
    bool commaSeen;
  };
  std::array<OpenParenthesis, StackSize + 1> open;
  int depth = 0;
  bool afterIfName = false;
  for (int i = 1; i <= top_ + 1; ++i) {
    const TokenRecord& entry = i <= top_ ? stack_[static_cast<std::size_t>(i)] : incoming;
    if (entry.code == TokOpen) {
      open[static_cast<std::size_t>(depth++)] = {afterIfName, false};
    } else if (entry.code == TokClose) {
      if (depth > 0)
        --depth;
    } else if (entry.code == TokComma && depth > 0) {
      open[static_cast<std::size_t>(depth - 1)].commaSeen = true;
    }
    // Recomputed for each record, so the name must stand directly before its "(" to count. A
    // reduced call is a Node value and no longer matches.
    afterIfName = entry.code == TokValue && entry.valueKind == TokenValueKind::Name && entry.text.equalsNoCase("IF");
  }
  // The innermost open IF decides. After "IF(IF(a," the result is false, although the condition of
  // the outer IF is still open.
  for (int d = depth - 1; d >= 0; --d)
    if (open[static_cast<std::size_t>(d)].opensIf)
      return !open[static_cast<std::size_t>(d)].commaSeen;
  return false;
}

// Keeps one token of look-ahead in `current`. A reduction consumes no input: the same token is
// compared again with the shorter stack until it can be shifted, fails, or ends the parse. Every
// handle that reduceHandle accepts has at least two records, so reductions cannot repeat forever.
INPparseNode* PrecedenceParser::run() {
  stack_[0] = TokenRecord{};
  TokenRecord current;
  if (!lexer_.next(current, false))
    return fail(SyntaxError);
  for (;;) {
    // At the end of the text a single value must remain. Empty text leaves the stack empty, and a
    // lone operator leaves a token that is not a value; both are syntax errors.
    if (top_ <= 1 && current.code == TokEnd) {
      if (top_ == 0 || stack_[1].code != TokValue)
        return fail(SyntaxError);
      INPparseNode* root = valueNode(stack_[1]);
      return root ? root : fail(SyntaxError);
    }
    int topOperator = top_;
    while (stack_[static_cast<std::size_t>(topOperator)].code == TokValue)
      --topOperator;
    const int topCode = stack_[static_cast<std::size_t>(topOperator)].code;
    switch (action(topCode, current.code)) {
    case Shift:
    case ShiftPartner: {
      // A ")" closing the "(" on top is reduced at once, so it may take the
      // one slot above the limit: 198 nested parentheses around a value parse.
      const bool closesParenthesis = current.code == TokClose && topCode == TokOpen;
      if (top_ >= StackSize - 1 && !closesParenthesis)
        return fail("Stack overflow while parsing expression");
      // Computed before `current` is moved from. The flag is for the token after it, which the
      // lexer reads next.
      const bool flag = inIfCondition(current);
      stack_[static_cast<std::size_t>(++top_)] = std::move(current);
      if (!lexer_.next(current, flag))
        return fail(SyntaxError);
      break;
    }
    case Reduce:
      if (!reduce(topOperator))
        return fail(SyntaxError);
      break;
    case Fail:
      // Conditional errors are tested first, so "(a:b" reports the misplaced ":" and not the open
      // parenthesis, while "(a" and "a)" report mismatched parentheses.
      if (current.code == TokColon || topCode == TokQuestion)
        return fail(ConditionalError);
      if (current.code == TokClose || topCode == TokOpen)
        return fail(MismatchedParentheses);
      return fail(SyntaxError);
    }
  }
}

// Finds the handle by walking down from the top operator until the operator below relates to it by
// Shift, then adds the operand on its left. For a+b*c at the end of the text, "+" against "*" is
// Shift, so b*c is reduced into the slot of b, and the next round reduces the sum.
bool PrecedenceParser::reduce(int topOperator) {
  int upper = topOperator;
  for (;;) {
    int lower = upper - 1;
    if (lower >= 0 && stack_[static_cast<std::size_t>(lower)].code == TokValue)
      --lower;
    if (lower < 0 ||
        action(stack_[static_cast<std::size_t>(lower)].code, stack_[static_cast<std::size_t>(upper)].code) == Shift)
      break;
    upper = lower;
  }
  int first = upper;
  if (first > 1 && stack_[static_cast<std::size_t>(first - 1)].code == TokValue)
    --first;
  INPparseNode* node = reduceHandle(first, top_);
  if (!node)
    return false;
  TokenRecord& result = stack_[static_cast<std::size_t>(first)];
  // The slot may still hold a function name or a number, so the whole record is cleared before it
  // becomes a Node value.
  result = TokenRecord{};
  result.code = TokValue;
  result.valueKind = TokenValueKind::Node;
  result.node = node;
  top_ = first;
  return true;
}

// Matches the handle by its length and token codes. Null means that no form fits or that an
// operand or call failed; run() then adds the general syntax error.
INPparseNode* PrecedenceParser::reduceHandle(int first, int last) {
  auto at = [this, first](int offset) -> const TokenRecord& { return stack_[static_cast<std::size_t>(first + offset)]; };
  const int length = last - first + 1;
  auto isValue = [&](int offset) { return at(offset).code == TokValue; };

  if (length == 2 && isUnaryToken(at(0).code) && isValue(1)) {
    INPparseNode* x = valueNode(at(1));
    if (!x)
      return nullptr;
    switch (at(0).code) {
    case TokNegate:
      return ExpressionParser::makeCall(state_, "-", x, options_, usesAmbiguous_);
    case TokTilde:
      return ExpressionParser::makeCall(state_, "~", x, options_, usesAmbiguous_);
    case TokBang:
      return ExpressionParser::makeCall(state_, "!", x, options_, usesAmbiguous_);
    default:
      return x;
    }
  }
  if (length == 3 && at(0).code == TokOpen && isValue(1) && at(2).code == TokClose)
    return valueNode(at(1));
  const bool isCallForm = length >= 3 && isValue(0) && at(1).code == TokOpen && at(length - 1).code == TokClose;
  if (isCallForm && (length == 3 || (length == 4 && isValue(2)))) {
    if (at(0).valueKind != TokenValueKind::Name)
      return nullptr;
    INPparseNode* arguments = nullptr;
    // In f(g) the name g is passed on, but in f((g)) the inner parentheses were reduced earlier
    // through the plain valueNode call, which may already have turned g into a call.
    if (length == 4 && !(arguments = valueNode(at(2), true)))
      return nullptr;
    return ExpressionParser::makeCall(state_, at(0).text.view(), arguments, options_, usesAmbiguous_);
  }
  if (length == 3 && isValue(0) && isValue(2) && (isBinaryToken(at(1).code) || at(1).code == TokComma)) {
    INPparseNode* a = valueNode(at(0));
    INPparseNode* b = a ? valueNode(at(2)) : nullptr;
    if (!b)
      return nullptr;
    const int op = at(1).code;
    if (op == TokStarStar)
      return callWithList(options_.values.starstarMode == 1 ? "pwr" : "$pwr_n", a, b);
    if (options_.relopFunctions && op >= TokLt && op <= TokGe) {
      // Indexed by token code, so the order must match the codes from TokLt to TokGe. The tokens
      // == and != lie outside the range and stay operators.
      static constexpr const char* relopNames[] = {"lt", "gt", "le", "ge"};
      return callWithList(relopNames[op - TokLt], a, b);
    }
    return operatorNode(op, a, b);
  }
  if (length == 5 && isValue(0) && at(1).code == TokQuestion && isValue(2) && at(3).code == TokColon &&
      isValue(4)) {
    INPparseNode* c = valueNode(at(0));
    INPparseNode* a = c ? valueNode(at(2)) : nullptr;
    INPparseNode* b = a ? valueNode(at(4)) : nullptr;
    // Builds ((c,a),b), the same left-nested list that a written if(c,a,b) yields.
    INPparseNode* condition = b ? operatorNode(TokComma, c, a) : nullptr;
    return condition ? callWithList("if", condition, b) : nullptr;
  }
  return nullptr;
}

INPparseNode* PrecedenceParser::valueNode(const TokenRecord& entry, bool wholeArgumentList) {
  assert(entry.code == TokValue);
  switch (entry.valueKind) {
  case TokenValueKind::Number:
    return state_.makeConstant(entry.number);
  case TokenValueKind::Node:
    return entry.node;
  case TokenValueKind::Name:
    break;
  }
  INPparseNode* node = state_.newNode();
  node->name = entry.text;
  // Special variables are looked up first, so a function of the same name is not called by its
  // bare name.
  if (const std::int32_t special = findSpecialVariable(entry.text.c_str()); special >= 0) {
    node->kind = SpecialVariable;
    node->index = special;
    return node;
  }
  node->kind = Name;
  // A bare name of a user function without parameters calls it; the whole
  // argument list of a call stays a name, so f(g) hands g on.
  if (!wholeArgumentList && options_.circuit && !options_.keepUnmatchedCalls && !options_.keepCallsByName &&
      CKTisNameInSpace(options_.circuit, entry.text, NameSpaceFunction) == 0) {
    const UserFunctionContext* functions = CKTexistingLocalData<UserFunctionContext>(options_.circuit);
    int count = -1;
    if (functions && functions->parameterCount(entry.text, &count) == 0 && count == 0)
      return ExpressionParser::makeCall(state_, entry.text.view(), nullptr, options_, usesAmbiguous_);
  }
  return node;
}

// Folds or simplifies before it allocates a node. The neutral-element tests name their tokens, so
// a comma pair containing 0 or 1 keeps both arguments.
INPparseNode* PrecedenceParser::operatorNode(int token, INPparseNode* a, INPparseNode* b) {
  const OperatorDef* row = findOperatorByToken(token);
  if (!row)
    return nullptr;
  if (a->isConstant()) {
    // Substitution (keepUnmatchedCalls) re-prints the text, so it keeps
    // written constant operations such as 1/3 as they stand.
    if (b->isConstant() && row->impl && !options_.keepUnmatchedCalls) {
      EvalContext context = foldContext(options_.circuit, &state_.options.logic);
      if (const auto folded = foldedValue(row->impl->implDouble(a->value, b->value, context), context)) {
        // The result overwrites the left operand's node, which must therefore not be shared with
        // another tree. When folding gives no value, the code goes on to the tests below and may
        // keep the operation as a node.
        a->value = *folded;
        return a;
      }
    }
    if ((a->isConstant(1) && token == TokTimes) || (a->isConstant(0) && token == TokPlus))
      return b;
  } else if (b->isConstant()) {
    if ((b->isConstant(1) && (token == TokTimes || token == TokDivide)) ||
        (b->isConstant(0) && (token == TokPlus || token == TokMinus)))
      return a;
    // The zero divisor is dropped and the call takes the dividend alone. This applies to a
    // dividend that is not constant; a constant one goes through the branch above.
    if (b->isConstant(0) && token == TokDivide && options_.values.allowDivZero != 0)
      return state_.makeUnaryCall(options_.circuit, 90, a);
  }
  INPparseNode* node = state_.newNode();
  node->kind = row->kind;
  node->name = row->text;
  node->left = a;
  node->right = b;
  setImplementations(node, row->impl);
  return node;
}

} // namespace

INPparseNode* ExpressionParser::parse(ParserState& state, const char*& cursor, const ParserOptions& options,
                                      bool& usesAmbiguousFunction) {
  if (!cursor)
    return nullptr;
  // Saved before the lexer moves `cursor`, so the state keeps the start of the text. The options
  // are copied as well, because folding reads its logic settings from the state.
  state.text = cursor;
  state.options = options.values;
  PrecedenceParser parser(state, cursor, options, usesAmbiguousFunction);
  return parser.run();
}

// Walks from the last argument back to the first and then reverses: ((a,b),c) is collected as c,
// b, a. A list in a right operand, as in f(a,(b,c)), stays one node.
std::vector<INPparseNode*> argumentNodesInOrder(INPparseNode* arguments) {
  std::vector<INPparseNode*> nodes;
  for (INPparseNode* link = arguments; link; link = link->kind == ArgumentList ? link->left : nullptr)
    nodes.push_back(link->kind == ArgumentList ? link->right : link);
  return {nodes.rbegin(), nodes.rend()};
}

int countArguments(const INPparseNode* arguments) {
  if (!arguments)
    return 0;
  // Each list link adds one argument to the innermost left node: ((a,b),c) has two links and gives
  // 3.
  int count = 1;
  for (const INPparseNode* link = arguments; link && link->kind == ArgumentList; link = link->left)
    ++count;
  return count;
}
