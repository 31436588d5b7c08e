// Voltage-controlled resistors (G ... VCR) become arbitrary sources whose
// current is the voltage across them over a limited resistance.
#include <cmath>

#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"
#include "platform/support/EngNumber.h"

namespace {

// The pieces of the rewritten line, kept as text. An empty `min`, `max` or `scale` means that no
// such step is applied.
struct VcrDefinition {
  YString name;
  YString positive;
  YString negative;
  YString resistance;
  YString min;
  YString max;
  YString scale;
  YString extra;
};

// Reads name and value pairs from `index`: SCALE, MIN and MAX set their
// texts, other polynomial options go to the extra parameters. Stops at the
// first other name, leaving `index` on it.
void parseVcrOptions(const std::vector<YString>& tokens, std::size_t& index, VcrDefinition& vcr) {
  while (index < tokens.size()) {
    const YString& name = tokens[index];
    // Limits and scale lose their quotes because they are placed inside a larger expression; the
    // extra parameters below take the token as written.
    const YString value = stripQuotes(tokenAt(tokens, index + 1));
    if (name.equalsNoCase("SCALE"))
      vcr.scale = value;
    else if (name.equalsNoCase("MIN"))
      vcr.min = value;
    else if (name.equalsNoCase("MAX"))
      vcr.max = value;
    else if (isPolyOptionName(name))
      vcr.extra = YString(vcr.extra.str() + (vcr.extra.isEmpty() ? "" : " ") + name.str() + "=" +
                          tokenAt(tokens, index + 1).str());
    else
      return;
    // A name without a value moves the index past the end, which ends the loop.
    index += 2;
  }
}

// Applies the upper limit, then the lower one, then the fixed floor, so the lower limit wins if
// the two conflict. For resistance R, max 1k, min 1 and scale 2 the divisor is
// "(max(max(min(R,1k),1),10u)*(2))".
YString buildVcrLine(const VcrDefinition& vcr) {
  std::string limited = vcr.resistance.str();
  if (!vcr.max.isEmpty())
    limited = "min(" + limited + "," + vcr.max.str() + ")";
  if (!vcr.min.isEmpty())
    limited = "max(" + limited + "," + vcr.min.str() + ")";
  // Keeps the divisor positive before scaling, also when the controlling voltage is zero or
  // negative.
  limited = "max(" + limited + ",10u)";
  // The outer parentheses keep the scale in the divisor; without them the current would be
  // multiplied by it.
  if (!vcr.scale.isEmpty())
    limited = "(" + limited + "*(" + vcr.scale.str() + "))";
  std::string text = vcr.name.str() + " " + vcr.positive.str() + " " + vcr.negative.str();
  if (!vcr.extra.isEmpty())
    text += " " + vcr.extra.str();
  return YString(text + " i=v(" + vcr.positive.str() + "," + vcr.negative.str() + ")/" + limited);
}

VcrDefinition vcrOf(const std::vector<YString>& tokens) {
  VcrDefinition vcr;
  vcr.name = tokens[0];
  vcr.positive = tokenAt(tokens, 1);
  vcr.negative = tokenAt(tokens, 2);
  return vcr;
}

} // namespace

bool NetlistLine::convertVcr(const std::vector<YString>& tokens) {
  if (tokens.size() < 7) {
    addError("Missing nodes or parameters in VCR definition");
    return true;
  }
  VcrDefinition vcr = vcrOf(tokens);
  // The factor times the controlling voltage is the resistance: G1, 1, 0, VCR, 3, 4, 2k become "G1
  // 1 0 i=v(1,0)/max((2k)* v(3,4),10u)".
  vcr.resistance =
      YString("(" + stripQuotes(tokens[6]).str() + ")* v(" + tokens[4].str() + "," + tokens[5].str() + ")");
  std::size_t index = 7;
  parseVcrOptions(tokens, index, vcr);
  // An unknown name is reported, but the line is still converted with the options read before it.
  if (index < tokens.size())
    addError("Unrecognised parameter '%s'", tokens[index]);
  text = buildVcrLine(vcr);
  kind = lkDeviceB;
  return true;
}

bool NetlistLine::convertVcrPoly(const std::vector<YString>& tokens) {
  const double order = sp_ConvertEngToReal(tokenAt(tokens, 5).c_str());
  // Written as a negated comparison so that a NaN is refused too.
  if (!(order >= 0)) {
    addError("Invalid order for polynomial source");
    return false;
  }
  // Compared as floating point before the conversion below, so that a huge or infinite order is
  // refused here and never cast to an integer.
  if (static_cast<double>(tokens.size()) < 2 * std::floor(order) + 6) {
    addError("Insufficient input nodes in polynomial source");
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(order);
  std::vector<YString> variables;
  for (std::size_t k = 0; k < n; ++k)
    variables.emplace_back("v(" + tokens[6 + 2 * k].str() + "," + tokens[7 + 2 * k].str() + ")");
  VcrDefinition vcr = vcrOf(tokens);
  // Options stand between the node pairs and the coefficients; the first token that is no option
  // starts the polynomial.
  std::size_t index = 2 * n + 6;
  parseVcrOptions(tokens, index, vcr);
  vcr.resistance = buildPolyExpression(variables, tokens, index);
  if (vcr.resistance.isEmpty()) {
    addError("Polynomial source expression too long");
    return false;
  }
  text = buildVcrLine(vcr);
  kind = lkDeviceB;
  return true;
}
