// Parameter values as text through the call by name: one value, every listed
// value, setting from text with its status words, and bad arguments.
#include "runcontrol/tests/support/QueryFunctionFixture.h"

namespace parameter_value_functions_test {

using ParameterValues = QueryFunctionFixture;

// The tests read back values set here: "1k" for R1, and for dmod 1e-14 = 10 * 1e-15 as "10f" and
// 1.5 as "1.5". Each test that needs the circuit runs it anew, so values set in one don't reach
// another.
constexpr const char* kCircuit = "values\n"
                                 "V1 in 0 1\n"
                                 "R1 in out 1k\n"
                                 "D1 out 0 dmod\n"
                                 ".model dmod d is=1e-14 n=1.5\n"
                                 ".op\n";

// The names are those kCircuit uses, but no netlist has been run, so the circuit itself is what is
// lacking. The setters have a word of their own for that, "nocircuit", distinct from "noinstance"
// and "nomodel", which need a circuit to search.
TEST_F(ParameterValues, WithoutACircuit) {
  EXPECT_EQ(values("GetInstanceParamValues", {text({"R1"})}), "<none>");
  EXPECT_EQ(values("GetModelParameterValues", {text({"dmod"})}), "<none>");
  EXPECT_EQ(values("SetInstanceParamValue", {text({"R1"}), text({"r"}), text({"2k"})}), "nocircuit");
  EXPECT_EQ(values("SetModelParamValue", {text({"dmod"}), text({"is"}), text({"2f"})}), "nocircuit");
}

TEST_F(ParameterValues, ReadAndSetAsText) {
  ASSERT_EQ(run(requestFor("values", kCircuit)), RunCompleted) << messages.text();
  // The rows run in order on one circuit, so a read after a set sees the new value: R1's r is "1k"
  // in the first row and "2.5k" once "2.5kOhm" has been set. A row that reads a netlist value must
  // stay above the one that changes it.
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    // The whole answer as one text: several values joined by '|', or the status word of a setter.
    const char* values;
  } cases[] = {
      {"GetInstanceParamValues", {text({"R1"}), text({"R"})}, "1k"},
      {"GetInstanceParamValues", {text({"r1"}), text({"nosuch"})}, "<none>"},
      {"GetInstanceParamValues", {text({"R9"}), text({"r"})}, "<none>"},
      // Without a name (or with an empty one): every settable real parameter.
      {"GetInstanceParamValues", {text({"R1"})}, "27|0|0|0|0|0|1|1|0"},
      {"GetInstanceParamValues", {text({"R1"}), text({""})}, "27|0|0|0|0|0|1|1|0"},
      {"GetInstanceParamValues", {text({"D1"})}, "1|0|0|1|27"},
      // A flag in decimal, a text as it is.
      {"GetInstanceParamValues", {text({"V1"}), text({"dcop"})}, "0"},
      {"GetInstanceParamValues", {text({"V1"}), text({"name"})}, "V1"},
      {"GetModelParameterValues", {text({"DMOD"}), text({"is"})}, "10f"},
      {"GetModelParameterValues", {text({"dmod"}), text({"N"})}, "1.5"},
      {"GetModelParameterValues", {text({"dmod"}), text({"nosuch"})}, "<none>"},
      {"GetModelParameterValues", {text({"nosuch"})}, "<none>"},
      // Real texts in engineering notation, units after the scale ignored.
      {"SetInstanceParamValue", {text({"R1"}), text({"r"}), text({"2.5kOhm"})}, "success"},
      {"GetInstanceParamValues", {text({"R1"}), text({"r"})}, "2.5k"},
      // Integers and flags by their leading digits.
      {"SetInstanceParamValue", {text({"V1"}), text({"dcop"}), text({"1xyz"})}, "success"},
      {"GetInstanceParamValues", {text({"V1"}), text({"dcop"})}, "1"},
      // A parameter that can only be asked refuses the value.
      {"SetInstanceParamValue", {text({"R1"}), text({"ip"}), text({"1"})}, "badparam"},
      {"SetInstanceParamValue", {text({"R1"}), text({"nosuch"}), text({"1"})}, "badparam"},
      // A vector parameter has no text form: refused, not set with a guess.
      {"SetInstanceParamValue", {text({"V1"}), text({"pulse"}), text({"1"}), number(0)}, "badparam"},
      {"SetInstanceParamValue", {text({"R9"}), text({"r"}), text({"1"})}, "noinstance"},
      {"SetModelParamValue", {text({"dmod"}), text({"is"}), text({"3f"}), number(2.7)}, "success"},
      {"GetModelParameterValues", {text({"dmod"}), text({"is"})}, "3f"},
      {"SetModelParamValue", {text({"dmod"}), text({"nosuch"}), text({"1"})}, "badparam"},
      {"SetModelParamValue", {text({"nomod"}), text({"is"}), text({"1"})}, "nomodel"},
  };
  // The failure text takes the first string of the first argument and, where there is one, of the
  // second. A row here therefore needs a string in both; arguments without one are tested in
  // BadArguments.
  for (const auto& c : cases)
    EXPECT_EQ(values(c.name, c.args), c.values) << c.name << " " << c.args[0].strings[0] << " "
                                                << (c.args.size() > 1 ? c.args[1].strings.at(0) : "");
}

// Names are asked by device type and values by model name, so position alone ties the two lists
// together.
TEST_F(ParameterValues, ModelValuesFollowTheListedNames) {
  ASSERT_EQ(run(requestFor("values", kCircuit)), RunCompleted) << messages.text();
  // Keeps empty parts, so n bars always give n + 1 entries: "1||27" gives "1", "" and "27".
  // Dropping them would shift every later value against its name.
  auto split = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
      out.push_back(text.substr(start, bar - start));
    // No bar ends the last part, so the loop leaves it over.
    out.push_back(text.substr(start));
    return out;
  };
  const std::vector<std::string> names = split(values("GetModelParameterNames", {text({"Diode"})}));
  const std::vector<std::string> modelValues = split(values("GetModelParameterValues", {text({"dmod"})}));
  // Must end the test on a mismatch, as the loop below uses one index for both lists.
  ASSERT_EQ(names.size(), modelValues.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "IS") {
      EXPECT_EQ(modelValues[i], "10f");
    }
    if (names[i] == "N") {
      EXPECT_EQ(modelValues[i], "1.5");
    }
  }
}

TEST_F(ParameterValues, BadArguments) {
  ASSERT_EQ(run(requestFor("values", kCircuit)), RunCompleted) << messages.text();
  // These calls fail outright with a message, where an unknown name gives a status word. The
  // setters take three arguments and an optional numeric fourth.
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    // Need only occur somewhere in the message, so a row may leave out the function's name.
    const char* message;
  } cases[] = {
      {"GetInstanceParamValues", {}, "Wrong number of arguments to function 'GetInstanceParamValues'"},
      {"GetInstanceParamValues", {text({"R1"}), number(1)}, "Argument 2 of function 'GetInstanceParamValues' must be text"},
      {"SetInstanceParamValue", {text({"R1"}), text({"r"})}, "Wrong number of arguments"},
      {"SetInstanceParamValue", {text({"R1"}), text({"r"}), number(5)}, "Argument 3 of function 'SetInstanceParamValue' must be text"},
      {"SetInstanceParamValue", {text({"R1"}), text({"r"}), text({"5"}), text({"0"})},
       "Argument 4 of function 'SetInstanceParamValue' must be numeric"},
      {"SetModelParamValue", {text({"dmod"}), text({"is"}), text({"1"}), number(0), number(0)}, "Wrong number of arguments"},
      {"GetModelParameterValues", {text({"dmod"}), text({"is"}), text({"x"})}, "Wrong number of arguments"},
  };
  for (const auto& c : cases) {
    const JoinedAnswer answer = call(c.name, c.args);
    EXPECT_EQ(answer.code, FUNC_FAILED) << c.name;
    EXPECT_NE(answer.message.find(c.message), std::string::npos) << answer.message;
  }
  // Empty texts: nothing named, nothing found, nothing changed.
  EXPECT_EQ(values("SetInstanceParamValue", {text({}), text({}), text({})}), "noinstance");
  // The instance is looked up before the parameter: R1 exists, so the answer moves on from
  // "noinstance" to "badparam".
  EXPECT_EQ(values("SetInstanceParamValue", {text({"R1"}), text({}), text({})}), "badparam");
  // The parameter exists here; a missing value gets the same word as an unknown name.
  EXPECT_EQ(values("SetModelParamValue", {text({"dmod"}), text({"is"}), text({}), number(0)}), "badparam");
  // A name argument holding no string finds nothing, whereas leaving the argument out lists every
  // value.
  EXPECT_EQ(values("GetModelParameterValues", {text({"dmod"}), text({})}), "<none>");
  // Two refused calls above carried a 5 for this parameter; had either been applied before its
  // arguments were checked, this would not read "1k".
  EXPECT_EQ(values("GetInstanceParamValues", {text({"R1"}), text({"r"})}), "1k") << "unchanged";
}

} // namespace parameter_value_functions_test
