// The device and model queries through the call by name: installed devices
// answer before any netlist, instances and models of the current circuit
// after a run; bad arguments are refused with the registry's messages.
#include "runcontrol/tests/support/QueryFunctionFixture.h"

namespace device_query_functions_test {

using DeviceQueries = QueryFunctionFixture;

// One instance each of a resistor, a diode and a transistor, so that queries by instance and by
// model have something to find. R1 names no model, which the GetModelName case for it relies on,
// and Q1 gives three nodes although its device has four pins. The first line is the netlist's
// title.
constexpr const char* kCircuit = "devices\n"
                                 "V1 in 0 1\n"
                                 "R1 in out 1k\n"
                                 "D1 out 0 dmod\n"
                                 "Q1 out in 0 qmod\n"
                                 ".model dmod d is=1e-14 n=1.5\n"
                                 ".model qmod npn bf=50\n"
                                 ".op\n";

struct DeviceQueryCase {
  const char* name;
  std::vector<ScriptValue> args;
  const char* values;
};

// Answers that need no circuit, the same before and after a netlist is read.
const std::vector<DeviceQueryCase>& installedDeviceCases() {
  // Built once, on the first call, and handed out by reference, so both passes of the test below
  // compare against the same expectations.
  static const std::vector<DeviceQueryCase> cases = {
      {"GetDevicePins", {ScriptValue::text({"Resistor"})}, "p;inout;|n;inout;"},
      {"GetDevicePins", {ScriptValue::text({"RESISTOR"}), ScriptValue::text({"getterms"})}, "p;inout;;1|n;inout;;1"},
      {"GetDevicePins", {ScriptValue::text({"BJT"})}, "C;inout;|B;inout;|E;inout;|S;inout;"},
      {"GetDevicePins", {ScriptValue::text({"nosuch"})}, "<none>"},
      // By letter, the level truncated (-1 reads as 0); or by internal name.
      {"GetDeviceParameterNames", {ScriptValue::text({"r"})}, "TEMP|TC1|TC2|ACRES|L|W|SCALE|M|DTEMP"},
      {"GetDeviceParameterNames", {ScriptValue::text({"rx"}), ScriptValue::numbers({-1})},
       "TEMP|TC1|TC2|ACRES|L|W|SCALE|M|DTEMP"},
      {"GetDeviceParameterNames", {ScriptValue::text({"d"}), ScriptValue::numbers({3.9})},
       "AREA|DTEMP|IC|L|MULT|PJ|TEMP|W"},
      {"GetDeviceParameterNames", {ScriptValue::text({"Diode"}), ScriptValue::numbers({0}),
                                   ScriptValue::text({"useInternalName"})}, "AREA|DTEMP|IC|MULT|TEMP"},
      {"GetDeviceParameterNames", {ScriptValue::text({"Resistor"}), ScriptValue::numbers({0}),
                                   ScriptValue::text({"readback", "useinternalname"})}, "IP|IN|PWR"},
      {"GetDeviceParameterNames", {ScriptValue::text({"Nosuch"}), ScriptValue::numbers({0}),
                                   ScriptValue::text({"useInternalName"})}, "<none>"},
      {"GetDeviceParameterNames", {ScriptValue::text({"1"})}, "<none>"},
      {"GetInternalDeviceName", {ScriptValue::text({"d"})}, "Diode"},
      {"GetInternalDeviceName", {ScriptValue::text({"D", "3"})}, "DIODE3"},
      {"GetInternalDeviceName", {ScriptValue::text({"npn"})}, "BJT"},
      {"GetInternalDeviceName", {ScriptValue::text({"nmos", "2"})}, "MOS2"},
      {"GetInternalDeviceName", {ScriptValue::text({"nosuch"})}, "<none>"},
      // Names, letter, largest and smallest terminal count, level, all names.
      {"GetDeviceInfo", {ScriptValue::text({"BJT"})}, "NPN|PNP|q|4|3|0|NPN;PNP;LPNP"},
      {"GetDeviceInfo", {ScriptValue::text({"Resistor"})}, "res|r|r|2|2|0|res;r"},
      {"GetDeviceInfo", {ScriptValue::text({"Diode"})}, "D||d|2|2|0|D"},
      {"GetDeviceInfo", {ScriptValue::text({"DIODE3"})}, "D||d|2|2|3|D"},
      {"GetDeviceInfo", {ScriptValue::text({"Q1"}), ScriptValue::text({"letter"})}, "NPN|PNP|q|4|3|0|NPN;PNP;LPNP"},
      {"GetDeviceInfo", {ScriptValue::text({"1"}), ScriptValue::text({"letter"})}, "<none>"},
      {"GetDeviceInfo", {ScriptValue::text({"nosuch"})}, "|||-1|-1|0|"},
      {"HaveDevice", {ScriptValue::text({"bjt"})}, "1"},
      {"HaveDevice", {ScriptValue::text({"nosuch"})}, "0"},
      {"GetModelParameters", {ScriptValue::text({"Resistor"})},
       "tnom;real;|tc1;real;|tc2;real;|tce;real;|r;real;|res;real;|kf;real;|ef;real;|rsh;real;|T_MEASURED;real;|"
       "t_abs;real;|t_rel_global;real;"},
      {"GetModelParameters", {ScriptValue::text({"nosuch"})}, "<none>"},
      {"GetModelParameterNames", {ScriptValue::text({"Resistor"})}, "TNOM|TC1|TC2|TCE|R|KF|EF|RSH|T_ABS|T_REL_GLOBAL"},
      {"GetModelParameterNames", {ScriptValue::text({"Resistor"}), ScriptValue::text({"DEFAULT"})},
       "27|0|0|0|1|0|1|0|0|0"},
      {"GetModelParameterNames", {ScriptValue::text({"nosuch"})}, "<none>"},
  };
  return cases;
}

// The same table is checked twice, with a run in between, which shows that loading a circuit with
// its own resistor, diode and transistor leaves the answers about installed devices as they were.
TEST_F(DeviceQueries, InstalledDevicesWithoutAndWithACircuit) {
  // The failure text reads the first string of the first argument, so each case in the table must
  // begin with a text argument that holds at least one string.
  for (const auto& c : installedDeviceCases())
    EXPECT_EQ(values(c.name, c.args), c.values) << c.name << " " << c.args[0].strings[0];
  // A run that does not complete ends the test here, as the second pass would then prove nothing
  // about a loaded circuit.
  ASSERT_EQ(run(requestFor("devices", kCircuit)), RunCompleted) << messages.text();
  for (const auto& c : installedDeviceCases())
    EXPECT_EQ(values(c.name, c.args), c.values) << c.name << " " << c.args[0].strings[0];
}

// Each case is asked before and after the run. The first pass shows that the answer depends on the
// circuit, even for _GetDeviceCapabilities, which is given a device name and not an instance.
TEST_F(DeviceQueries, InstancesAndModelsOfTheCircuit) {
  // Several names differ in case from the netlist, such as "q1" for Q1 and "DMOD" for dmod, so the
  // lookups must ignore case. The names R9, X1 and nosuch occur nowhere in the circuit and keep
  // giving no result after the run.
  const DeviceQueryCase circuitCases[] = {
      {"GetDevicePins", {text({"R1"}), text({"instname"})}, "p;inout;|n;inout;"},
      {"GetDevicePins", {text({"q1"}), text({"getterms", "instname"})}, "C;inout;;1|B;inout;;1|E;inout;;1|S;inout;;1"},
      {"GetDevicePins", {text({"R9"}), text({"instname"})}, "<none>"},
      // Advanced iteration, 80-bit load, binary128 load.
      {"_GetDeviceCapabilities", {text({"Resistor"})}, "1|0|1"},
      {"_GetDeviceCapabilities", {text({"Diode"})}, "1|1|1"},
      {"_GetDeviceCapabilities", {text({"nosuch"})}, "<none>"},
      {"GetModelType", {text({"DMOD"})}, "Diode"},
      {"GetModelType", {text({"qmod"})}, "BJT"},
      {"GetModelType", {text({"nosuch"})}, "<none>"},
      {"GetModelName", {text({"D1"})}, "dmod"},
      {"GetModelName", {text({"R1"})}, "$Resistor"},
      {"GetModelName", {text({"X1"})}, "<none>"},
      {"GetModelParameters", {text({"nosuch"}), text({"modelname"})}, "<none>"},
  };
  // This pass has to come before the run, since afterwards the fixture has a current circuit. The
  // expected values of the table are ignored here.
  for (const auto& c : circuitCases)
    EXPECT_EQ(values(c.name, c.args), "<none>") << "no circuit yet: " << c.name;
  ASSERT_EQ(run(requestFor("devices", kCircuit)), RunCompleted) << messages.text();
  for (const auto& c : circuitCases)
    EXPECT_EQ(values(c.name, c.args), c.values) << c.name << " " << c.args[0].strings[0];

  // A model's own table: settable and askable entries with their kind words.
  const std::string diode = values("GetModelParameters", {text({"dmod"}), text({"modelname"})});
  // The bars on both sides tie the match to a whole entry, so a parameter whose name merely ends
  // in "is" does not count. They also require the entry to be neither the first nor the last of
  // the list.
  EXPECT_NE(diode.find("|is;real;|"), std::string::npos) << diode;
  EXPECT_NE(diode.find("|n;real;|"), std::string::npos) << diode;
  EXPECT_EQ(diode.find(";bool;"), std::string::npos) << diode;
}

// No netlist is run here, so the refusals come from the arguments alone and do not depend on a
// circuit.
TEST_F(DeviceQueries, BadArguments) {
  // The message is a fragment that must occur in the reported text, so a case may give the whole
  // sentence with the function's name or only its telling part.
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  } cases[] = {
      {"GetDevicePins", {}, "Wrong number of arguments to function 'GetDevicePins'"},
      {"GetDevicePins", {text({"R1"}), text({"instname"}), text({"x"})}, "Wrong number of arguments"},
      {"GetDevicePins", {number(1)}, "Argument 1 of function 'GetDevicePins' must be text"},
      {"GetDeviceParameterNames", {text({"r"}), text({"1"})},
       "Argument 2 of function 'GetDeviceParameterNames' must be numeric"},
      {"_GetDeviceCapabilities", {text({"Diode"}), text({"x"})}, "Wrong number of arguments"},
      {"GetInternalDeviceName", {number(3)}, "must be text"},
      {"GetDeviceInfo", {text({"q"}), number(1)}, "Argument 2 of function 'GetDeviceInfo' must be text"},
      {"HaveDevice", {}, "Wrong number of arguments"},
      {"GetModelType", {text({"a"}), text({"b"})}, "Wrong number of arguments"},
      {"GetModelName", {number(1)}, "must be text"},
      {"GetModelParameters", {}, "Wrong number of arguments"},
      {"GetModelParameterNames", {text({"Resistor"}), number(1)}, "must be text"},
  };
  for (const auto& c : cases) {
    // The joined answer is taken whole here, because the return code and message are needed beside
    // the values.
    const JoinedAnswer answer = call(c.name, c.args);
    // A refusal has three signs that must agree: the failure code, no result, and a message. An
    // unanswered question, as in the loop further down, shows only the missing result.
    EXPECT_EQ(answer.code, FUNC_FAILED) << c.name;
    EXPECT_EQ(answer.values, "<none>") << c.name;
    EXPECT_NE(answer.message.find(c.message), std::string::npos) << answer.message;
  }
  // Empty texts are questions without an answer, not errors.
  for (const char* name : {"GetDevicePins", "GetDeviceParameterNames", "_GetDeviceCapabilities",
                           "GetInternalDeviceName", "GetModelType", "GetModelName", "GetModelParameters",
                           "GetModelParameterNames"})
    EXPECT_EQ(values(name, {text({})}), "<none>") << name;
  // This query answers yes or no, so an empty text gives a plain 0 and not a missing result.
  EXPECT_EQ(values("HaveDevice", {text({})}), "0");
  // An empty name's first character is the terminating zero, the letter of
  // code models: the code models answer, the capacitor and inductor among them.
  const std::string codeModels = values("GetDeviceInfo", {text({}), text({"letter"})});
  // The letter is what sets this apart from an unknown name, which also reports -1 for both
  // terminal counts and level 0 but leaves the letter empty.
  EXPECT_NE(codeModels.find("|a|-1|-1|0|"), std::string::npos) << codeModels;
  // Takes the last field, the list of all names, and puts a semicolon at each end so that the
  // first and last names can be matched like the others. An answer ending in "|0|cm_cap;cm_ind"
  // would become ";cm_cap;cm_ind;".
  const std::string allTypes = ";" + codeModels.substr(codeModels.rfind('|') + 1) + ";";
  // With separators on both sides only the complete name matches, not a longer one that contains
  // it.
  EXPECT_NE(allTypes.find(";cm_cap;"), std::string::npos) << codeModels;
  EXPECT_NE(allTypes.find(";cm_ind;"), std::string::npos) << codeModels;
}

} // namespace device_query_functions_test
