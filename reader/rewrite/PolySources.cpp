// POLY forms of controlled sources become arbitrary sources.
#include <cmath>

#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"
#include "platform/support/EngNumber.h"

namespace {

// The order N of a POLY(N) token; beyond any count a line can hold when too large.
long long polyOrder(const YString& token) {
  const double value = sp_ConvertEngToReal(token.c_str());
  if (!std::isfinite(value) || value > 1e9)
    return 1000000000LL;
  if (value < -1e9)
    return -1;
  return static_cast<long long>(value);
}

// Name, nodes and options, then the value assignment and the expression.
YString sourceLine(const std::vector<YString>& tokens, const YString& options, const char* assignment,
                   const YString& expression) {
  std::string text = tokens[0].str() + " " + tokenAt(tokens, 1).str() + " " + tokenAt(tokens, 2).str();
  if (!options.isEmpty())
    text += " " + options.str();
  return YString(text + assignment + expression.str());
}

// Options from `index` on, then the polynomial of the coefficients after
// them: the line becomes an arbitrary source.
bool rewritePoly(NetlistLine& line, const std::vector<YString>& tokens, const std::vector<YString>& variables,
                 std::size_t index, const char* assignment) {
  const YString options = collectPolyOptions(tokens, index);
  const YString expression = buildPolyExpression(variables, tokens, index);
  if (expression.isEmpty()) {
    line.addError("Polynomial source expression too long");
    return false;
  }
  line.text = sourceLine(tokens, options, assignment, expression);
  line.kind = lkDeviceB;
  return true;
}

} // namespace

bool NetlistLine::convertCurrentPoly(const std::vector<YString>& tokens) {
  const long long order = polyOrder(tokenAt(tokens, 4));
  if (order < 0) {
    addError("Invalid order for polynomial source");
    return false;
  }
  if (static_cast<long long>(tokens.size()) < order + 5) {
    addError("Insufficient controlling sources for polynomial source");
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(order);
  std::vector<YString> variables;
  for (std::size_t k = 0; k < n; ++k)
    variables.emplace_back("i(" + tokens[5 + k].str() + ")");
  return rewritePoly(*this, tokens, variables, n + 5, kind == lkDeviceF ? " i=" : " v=");
}

bool NetlistLine::convertVoltagePoly(const std::vector<YString>& tokens) {
  const long long order = polyOrder(tokenAt(tokens, 4));
  if (order < 0) {
    addError("Invalid order for polynomial source");
    return false;
  }
  if (static_cast<long long>(tokens.size()) < 2 * order + 5) {
    addError("Insufficient input nodes in polynomial source");
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(order);
  std::vector<YString> variables;
  for (std::size_t k = 0; k < n; ++k)
    variables.emplace_back("v(" + tokens[5 + 2 * k].str() + "," + tokens[6 + 2 * k].str() + ")");
  return rewritePoly(*this, tokens, variables, 2 * n + 5, kind == lkDeviceG ? " i=" : " v=");
}
