// pwr(x, y) = abs(x)^y and pwrs(x, y) = abs(x)^y * sgn(x), built with the
// folding constructors so constant arguments give a constant.
#include "kernel/expr/PowerRewrites.h"

namespace {

constexpr std::int32_t AbsId = 45;
constexpr std::int32_t SgnId = 46;

// The two arguments of a call written with exactly two; false after the message.
bool twoArguments(INPparseNode* arguments, ParserState& state, const char* errorName, INPparseNode*& x,
                  INPparseNode*& y) {
  if (!arguments || arguments->kind != ArgumentList || !arguments->left || arguments->left->kind == ArgumentList) {
    state.addError("Incorrect number of arguments to function '%s'", errorName);
    return false;
  }
  x = arguments->left;
  y = arguments->right;
  return true;
}

} // namespace

INPparseNode* rewritePwr(Circuit* circuit, INPparseNode* arguments, ParserState& state, std::string_view) {
  INPparseNode* x = nullptr;
  INPparseNode* y = nullptr;
  if (!twoArguments(arguments, state, "PWR", x, y))
    return nullptr;
  return state.makeBinary(circuit, Pow, state.makeUnaryCall(circuit, AbsId, x), y);
}

INPparseNode* rewritePwrs(Circuit* circuit, INPparseNode* arguments, ParserState& state, std::string_view) {
  INPparseNode* x = nullptr;
  INPparseNode* y = nullptr;
  if (!twoArguments(arguments, state, "PWRS", x, y))
    return nullptr;
  INPparseNode* power = state.makeBinary(circuit, Pow, state.makeUnaryCall(circuit, AbsId, x), y);
  return state.makeBinary(circuit, Mul, power, state.makeUnaryCall(circuit, SgnId, x));
}
