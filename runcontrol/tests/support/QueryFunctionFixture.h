// Calls script functions by name, as the script processor does, after runs
// of netlists: each answer as its result code, its values joined by "|"
// ("<none>" when the function gave no value, "<empty>" for no elements) and the messages it reported.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/results/ScriptFunction.h"
#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"

// An answer with its values joined into one text, for tables of expected answers.
struct JoinedAnswer {
  int code = 0;
  std::string values;
  std::string message;
};

class QueryFunctionFixture : public RunFixture {
protected:
  static ScriptValue text(std::vector<std::string> elements) { return ScriptValue::text(std::move(elements)); }
  static ScriptValue number(double value) { return ScriptValue::numbers({value}); }

  JoinedAnswer call(const char* name, std::vector<ScriptValue> args = {}) {
    const QueryAnswer answer = callQuery(name, std::move(args));
    JoinedAnswer joined{answer.code, "", answer.messages};
    if (!answer.hasValue) {
      joined.values = "<none>";
      return joined;
    }
    std::vector<std::string> values = answer.texts;
    for (double x : answer.reals) {
      char number[40];
      std::snprintf(number, sizeof number, "%.15g", x);
      values.emplace_back(number);
    }
    if (values.empty())
      joined.values = "<empty>";
    for (std::size_t i = 0; i < values.size(); ++i)
      joined.values += (i ? "|" : "") + values[i];
    return joined;
  }

  // The values of a call that must succeed without messages.
  std::string values(const char* name, std::vector<ScriptValue> args = {}) {
    const JoinedAnswer answer = call(name, std::move(args));
    EXPECT_EQ(answer.code, FUNC_OK) << name;
    EXPECT_EQ(answer.message, "") << name;
    return answer.values;
  }

  // Runs the netlist as the current simulation; the simulation keeps its circuit.
  Simulation* runNetlist(const std::string& name, const std::string& netlist) {
    run(requestFor(name, netlist));
    return getCurrentSimulation();
  }
};
