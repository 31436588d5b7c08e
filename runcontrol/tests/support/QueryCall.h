// Calls a script function by name as the script processor does and keeps
// what it answered: the result code, the value (texts or reals, or none) and
// the messages it reported.
#pragma once

#include <string>
#include <vector>

#include "platform/support/MessageHandler.h"
#include "platform/results/ScriptFunction.h"

struct QueryAnswer {
  FUNC_ERROR code = FUNC_OK;
  bool hasValue = false;
  bool isText = false;
  std::vector<std::string> texts;
  std::vector<double> reals;
  std::string messages;
};

inline QueryAnswer callQuery(const char* name, std::vector<ScriptValue> args = {}) {
  auto handler = YRef<StringMessageHandler>::make();
  FuncResult result;
  QueryAnswer answer;
  answer.code = ost_CallFunction(name, std::move(args), result, handler, ScpParseContext{});
  answer.hasValue = result.hasValue();
  answer.isText = result.isText();
  if (answer.isText)
    answer.texts = result.strings();
  else
    answer.reals = result.reals();
  answer.messages = handler->text();
  return answer;
}

inline ScriptValue texts(std::vector<std::string> values) { return ScriptValue::text(std::move(values)); }
inline ScriptValue reals(std::vector<double> values) { return ScriptValue::numbers(std::move(values)); }
