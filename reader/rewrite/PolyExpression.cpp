// Polynomial expressions of PSpice POLY sources.
#include <cctype>

#include "reader/rewrite/Rewriting.h"
#include "platform/support/EngNumber.h"

// Steps in place from one term to the next, starting from all zeros. With two variables the
// sequence is (0,0), (1,0), (0,1), (2,0), (1,1), (0,2), (3,0). An empty list is left as it is.
void nextPolyExponents(std::vector<int>& exponents) {
  const std::size_t n = exponents.size();
  if (n == 0)
    return;
  const int last = exponents[n - 1];
  // Looks for the rightmost non-zero exponent before the last one. One power moves a place to the
  // right and takes the last variable's powers along, so the degree stays the same: (1,0,1)
  // becomes (0,2,0).
  for (std::size_t k = n - 1; k-- > 0;) {
    if (exponents[k] == 0)
      continue;
    --exponents[k];
    exponents[k + 1] = last + 1;
    if (k + 1 != n - 1)
      exponents[n - 1] = 0;
    return;
  }
  // A single variable just gains a power; the general step below would set its only exponent back
  // to zero.
  if (n == 1) {
    ++exponents[0];
    return;
  }
  // The whole degree sat on the last variable, so the next degree starts with all powers on the
  // first: (0,2) becomes (3,0).
  exponents[0] = last + 1;
  exponents[n - 1] = 0;
}

bool isPolyOptionName(const YString& word) {
  return word.equalsNoCase("scale") || word.equalsNoCase("m") || word.equalsNoCase("max") ||
         word.equalsNoCase("min");
}

YString collectPolyOptions(const std::vector<YString>& tokens, std::size_t& index) {
  std::string options;
  while (index < tokens.size() && isPolyOptionName(tokens[index])) {
    if (!options.empty())
      options += ' ';
    options += tokens[index].str() + "=" + (index + 1 < tokens.size() ? tokens[index + 1].str() : std::string());
    // Can step one past the end when the last name has no value, so users of the index must
    // compare it with the size.
    index += 2;
  }
  return YString(std::move(options));
}

bool isZeroCoefficient(const YString& token) {
  // Quoted and braced tokens are expressions and count as non-zero whatever they hold.
  if (token.isEmpty() || token[0] == '"' || token[0] == '\'' || token[0] == '{')
    return false;
  const char* end = nullptr;
  const double value = sp_ConvertEngToReal(token.c_str(), &end);
  if (end == token.c_str() || value != 0.0)
    return false;
  return *end == '\0' || std::isalpha(static_cast<unsigned char>(*end));
}

YString stripQuotes(const YString& token) {
  const std::string& t = token.str();
  std::size_t start = 0;
  std::size_t end = t.size();
  while (start < end && (t[start] == '{' || t[start] == '"' || t[start] == '\''))
    ++start;
  while (end > start && (t[end - 1] == '}' || t[end - 1] == '"' || t[end - 1] == '\''))
    --end;
  return YString(t.substr(start, end - start));
}

YString buildPolyExpression(const std::vector<YString>& variables, const std::vector<YString>& tokens,
                            std::size_t firstCoefficient) {
  const std::size_t count = firstCoefficient < tokens.size() ? tokens.size() - firstCoefficient : 0;
  // Without variables there is only a constant, and the first coefficient is returned as written.
  if (variables.empty())
    return count == 0 ? YString("0.0") : tokens[firstCoefficient];
  std::vector<int> exponents(variables.size(), 0);
  std::string expression;
  for (std::size_t c = 0; c < count; ++c) {
    const YString& token = tokens[firstCoefficient + c];
    // A zero coefficient adds no text but still uses up its term: 0, 1, 0, 2 over x and y give
    // "+(1)*x+(2)*x*x".
    if (!isZeroCoefficient(token)) {
      expression += "+(" + stripQuotes(token).str() + ")";
      for (std::size_t k = 0; k < variables.size(); ++k)
        for (int e = 0; e < exponents[k] && expression.size() <= kMaxPolyExpressionLength; ++e)
          expression += "*" + variables[k].str();
    }
    // An empty result means too long; a polynomial without terms gives "0.0", so callers can tell
    // the two apart.
    if (expression.size() > kMaxPolyExpressionLength)
      return YString();
    nextPolyExponents(exponents);
  }
  return YString(expression.empty() ? std::string("0.0") : expression);
}
