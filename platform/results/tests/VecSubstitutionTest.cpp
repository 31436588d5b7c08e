// Name substitution in vector expressions.
#include "platform/results/VecSubstitution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts "X1." before every name and writes calls of "f" as "F[...]".
class Prefixer : public VecSubstExpressionObject {
public:
  YString substituteName(const YString& name) override {
    names.push_back(name.str());
    return YString("X1." + name.str());
  }
  // Receives the arguments as written, before any substitution. An empty return declines the call,
  // which then keeps its name and has its arguments substituted; other text replaces the whole
  // call as it stands, so "f(a, 2)" becomes "F[a;2;]" with `a` unprefixed.
  YString substituteFunction(const YString& name, const std::vector<YString>& arguments) override {
    // Logged before the name is checked, so declined calls are recorded too.
    calls.push_back(name.str() + "/" + std::to_string(arguments.size()));
    if (!name.equalsNoCase("f"))
      return YString();
    std::string text = "F[";
    for (const YString& a : arguments)
      text += a.str() + ";";
    return YString(text + "]");
  }
  std::vector<std::string> names;
  std::vector<std::string> calls;
};

TEST(VecSubstitution, NamesAndCallsAreReplacedNumbersAndQuotesKept) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"out", "X1.out"},
      {"V(out)-I(R1#p)", "V(X1.out)-I(X1.R1#p)"},
      {"2*a+1.5e-3/b", "2*X1.a+1.5e-3/X1.b"},
      {"10k*(a+b)", "10k*(X1.a+X1.b)"},
      {"f(a, 2)", "F[a;2;]"},
      {"g( a ,b )+c", "g(X1.a, X1.b)+X1.c"},
      {"h()", "h()"},
      {"'quoted name'+x", "'quoted name'+X1.x"},
      {":abs", "X1.:abs"},
      {"(a,b)", "(X1.a,X1.b)"},
      {"a)", "X1.a)"},
      // The ':' of a conditional is no name; after it a ':' starts one again.
      {"a > 0.5 ? 1 : 0", "X1.a > 0.5 ? 1 : 0"},
      {"a?b:c", "X1.a?X1.b:X1.c"},
      {"a ? (b?1:2) : :c", "X1.a ? (X1.b?1:2) : X1.:c"},
  };
  for (const auto& c : cases) {
    // A new object for each case, since the recorded names and calls accumulate.
    Prefixer prefixer;
    EXPECT_EQ(vec_SubstituteExpression(c.in, prefixer), c.out) << c.in;
  }
}

TEST(VecSubstitution, CallsSeeTheirArgumentsAsWrittenAndDefaultToSubstitutingThem) {
  Prefixer prefixer;
  // The outer call is offered first, and only after it is declined are its arguments walked, which
  // reaches h: hence "g/2" before "h/2". The comma inside the quotes does not split an argument,
  // and the parentheses around b make no call.
  EXPECT_EQ(vec_SubstituteExpression("g(h(a, (b)), 'x,y')", prefixer), "g(h(X1.a, (X1.b)), 'x,y')");
  EXPECT_EQ(prefixer.calls, (std::vector<std::string>{"g/2", "h/2"}));
  EXPECT_EQ(prefixer.names, (std::vector<std::string>{"a", "b"}));
}

TEST(VecSubstitution, AllowableNames) {
  for (const char* name : {"out", "X1.out", "R1#p", "_n", "$g_1", "a:b"})
    EXPECT_TRUE(vec_StringIsAllowableName(name)) << name;
  // A digit, '.' or '#' cannot start a name, though '.' and '#' may occur inside one, as in
  // "X1.out" and "R1#p".
  for (const char* name : {"", "1", "2n", "a+b", ".x", "#1", "a b"})
    EXPECT_FALSE(vec_StringIsAllowableName(name)) << name;
}

} // namespace
