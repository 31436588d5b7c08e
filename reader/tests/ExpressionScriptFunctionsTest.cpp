// The expression substitution and parsing functions through the call by
// name: renamed nodes, functions and operators, the names an expression uses,
// texts that do not parse, and bad arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/support/MessageHandler.h"
#include "platform/results/ScriptFunction.h"

namespace expression_script_functions_test {

struct Answer {
  int code = 0;
  std::string values; // elements joined by "|"; "<none>" without a result
  std::string message;
};

Answer callFunction(const char* name, std::vector<std::vector<std::string>> args) {
  std::vector<ScriptValue> values;
  for (auto& arg : args)
    values.push_back(ScriptValue::text(std::move(arg)));
  StringMessageHandler handler;
  FuncResult result;
  Answer answer;
  answer.code =
      ost_CallFunction(name, std::move(values), result, YRef<MessageHandler>::unowned(&handler), ScpParseContext{});
  answer.message = handler.text();
  if (!result.hasValue()) {
    answer.values = "<none>";
    return answer;
  }
  const std::vector<std::string> strings = result.strings();
  for (std::size_t i = 0; i < strings.size(); ++i)
    answer.values += (i ? "|" : "") + strings[i];
  return answer;
}

std::string answerOf(const char* name, std::vector<std::vector<std::string>> args) {
  const Answer answer = callFunction(name, std::move(args));
  EXPECT_EQ(answer.code, FUNC_OK) << name;
  EXPECT_EQ(answer.message, "") << name;
  return answer.values;
}

TEST(SubstituteSimExpression, RenamesNodesFunctionsAndOperators) {
  const struct {
    std::vector<std::vector<std::string>> args;
    const char* printed;
  } cases[] = {
      // No pairs: the expression as the printer writes it.
      {{{"v(a)+v(b,c)"}, {}, {}}, "v(a)+(v(b,c))"},
      {{{"v(a)+v(b,c)"}, {"A", "c"}, {"x", "y"}}, "v(x)+(v(b,y))"},
      // A longer old list: the extra names keep their text.
      {{{"v(a)*v(b)"}, {"a", "b"}, {"x"}}, "v(x)*(v(b))"},
      // Of two pairs for one name the first holds.
      {{{"v(a)"}, {"a", "a"}, {"x", "y"}}, "v(x)"},
      // Four arguments: no function pairs.
      {{{"sin(v(a))"}, {"a"}, {"x"}, {"sin"}}, "sin(v(x))"},
      // Five: functions, probe names and operators.
      {{{"sin(v(a))+2"}, {}, {}, {"sin", "v", "+"}, {"cos", "volt", "-"}}, "cos(volt(a))-2"},
      // The name in a current probe is a device, not a node.
      {{{"i(R1)*p"}, {"R1"}, {"R2"}}, "i(R1)*(p)"},
      // Text that does not parse comes back as given.
      {{{"v(a)+"}, {"a"}, {"x"}}, "v(a)+"},
      {{{"1+2 junk"}, {}, {}}, "1+2 junk"},
      {{{}, {}, {}}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answerOf("SubstituteSimExpression", c.args), c.printed) << c.args[0].at(0);
}

TEST(ParseSimExpression, ListsParameterNodeAndDeviceNames) {
  const struct {
    std::vector<std::vector<std::string>> args;
    const char* answer; // printed | P | parameters | N | nodes | D | devices
  } cases[] = {
      {{{"a*v(n1)+b*v(n1,n2)+i(R1)"}}, "a*(v(n1))+b*(v(n1,n2))+i(R1)|2|a|b|2|n1|n2|1|R1"},
      // A name both node and parameter is listed in both groups.
      {{{"x*v(x)"}}, "x*(v(x))|1|x|1|x|0"},
      {{{"1+2 junk"}}, "<none>"},
      {{{"v(a)+"}}, "<none>"},
      // Laplace mode leaves out s, S and s or S followed by a digit.
      {{{"s*s1+S2x+sa+b"}, {}, {}, {"LAPLACE"}}, "s*(s1)+S2x+sa+b|2|sa|b|0|0"},
      {{{"s*s1+S2x+sa+b"}}, "s*(s1)+S2x+sa+b|5|s|s1|S2x|sa|b|0|0"},
      // The printed text reads the renamed device, the list its own name.
      {{{"2*i(R1)"}, {}, {"R1>R2"}}, "2*(i(R2))|0|0|1|R1"},
      // Renames without both parts are ignored; the later of two holds.
      {{{"sin(a)+cos(b)"}, {"sin,tan", "x", "cos,exp", "cos,sqrt"}}, "tan(a)+sqrt(b)|2|a|b|0|0"},
      // Netlist text: logical lines, comments removed, joined with line ends.
      {{{"a+\n+ b ; comment\n\n"}, {}, {}, {"spice"}}, "a+b|2|a|b|0|0"},
      {{{"a+\n+ b ; comment"}}, "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answerOf("ParseSimExpression", c.args), c.answer) << c.args[0].at(0);
}

TEST(ExpressionFunctions, BadArguments) {
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  } cases[] = {
      {"SubstituteSimExpression", {ScriptValue::text({"a"}), ScriptValue::text({})},
       "Wrong number of arguments to function 'SubstituteSimExpression'"},
      {"SubstituteSimExpression", {ScriptValue::text({"a"}), ScriptValue::numbers({1}), ScriptValue::text({})},
       "Argument 2 of function 'SubstituteSimExpression' must be text"},
      {"ParseSimExpression", {}, "Wrong number of arguments to function 'ParseSimExpression'"},
      {"ParseSimExpression",
       {ScriptValue::text({"a"}), ScriptValue::text({}), ScriptValue::text({}), ScriptValue::text({}),
        ScriptValue::text({})},
       "Wrong number of arguments"},
      {"ParseSimExpression", {ScriptValue::numbers({1})}, "Argument 1 of function 'ParseSimExpression' must be text"},
  };
  for (const auto& c : cases) {
    StringMessageHandler handler;
    FuncResult result;
    EXPECT_EQ(ost_CallFunction(c.name, c.args, result, YRef<MessageHandler>::unowned(&handler), ScpParseContext{}),
              FUNC_FAILED)
        << c.name;
    EXPECT_FALSE(result.hasValue());
    EXPECT_NE(handler.text().find(c.message), std::string::npos) << handler.text();
  }
  EXPECT_EQ(answerOf("ParseSimExpression", {{}}), "|0|0|0") << "no text: an empty expression without names";
}

} // namespace expression_script_functions_test
