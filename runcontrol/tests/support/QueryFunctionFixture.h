// Calls script functions by name, as the script processor does, after runs
// of netlists: each answer as its result code, its values joined by "|"
// ("<none>" when the function gave no value, "<empty>" for no elements) and the messages it reported.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ostrel/ScriptFunction.h"
#include "runcontrol/tests/support/RunFixture.h"

struct QueryAnswer {
  int code = 0;
  std::string values;
  std::string message;
};

class QueryFunctionFixture : public RunFixture {
protected:
  static ScriptValue text(std::vector<std::string> elements) { return ScriptValue::text(std::move(elements)); }
  static ScriptValue number(double value) { return ScriptValue::numbers({value}); }

  QueryAnswer call(const char* name, std::vector<ScriptValue> args = {}) {
    StringMessageHandler handler;
    FuncResult result;
    QueryAnswer answer;
    answer.code = ost_CallFunction(name, std::move(args), result, YRef<MessageHandler>::unowned(&handler),
                                   ScpParseContext{});
    answer.message = handler.text();
    if (!result.hasValue()) {
      answer.values = "<none>";
      return answer;
    }
    std::vector<std::string> values = result.strings();
    if (!result.isText()) {
      values.clear();
      for (double x : result.reals()) {
        char number[40];
        std::snprintf(number, sizeof number, "%.15g", x);
        values.emplace_back(number);
      }
    }
    if (values.empty())
      answer.values = "<empty>";
    for (std::size_t i = 0; i < values.size(); ++i)
      answer.values += (i ? "|" : "") + values[i];
    return answer;
  }

  // The values of a call that must succeed without messages.
  std::string values(const char* name, std::vector<ScriptValue> args = {}) {
    const QueryAnswer answer = call(name, std::move(args));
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
