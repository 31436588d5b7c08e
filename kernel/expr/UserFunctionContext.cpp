// Definitions of user functions, and the check of a call: recursion, a body
// that does not parse, and a body whose log or pwr depends on the dialect.
#include "kernel/expr/UserFunctionContext.h"

#include <algorithm>
#include <string>

#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/ParserOptions.h"

namespace {

// Bodies parsed inside one another (a function calling the next) nest no
// deeper, so that a long chain of functions does not exhaust the stack.
constexpr std::size_t kMostNestedFunctions = 64;

} // namespace

int UserFunctionContext::define(Circuit* circuit, const YString& name, const std::vector<YString>& parameters,
                                const YString& body, bool definitionFlag) {
  if (functions_.find(name.view()) != functions_.end())
    return E_EXISTS;
  auto function = std::make_unique<UserFunction>();
  function->name = name;
  function->body = body;
  function->parameters = parameters;
  function->definitionFlag = definitionFlag;
  CKTaddToNameSpace(circuit, name, NameSpaceFunction);
  functions_.emplace(name.str(), std::move(function));
  return 0;
}

int UserFunctionContext::check(Circuit* circuit, const YString& name, std::int32_t dialect) {
  auto isName = [&name](const YString& entry) { return entry.equalsNoCase(name.view()); };
  if (std::any_of(expanding_.begin(), expanding_.end(), isName))
    return E_EXISTS;
  const auto found = functions_.find(name.view());
  if (found == functions_.end())
    return E_NOTFOUND;
  if (expanding_.size() >= kMostNestedFunctions && !found->second->root && !found->second->failed) {
    const std::string report = "User defined functions call one another more than " +
                               std::to_string(kMostNestedFunctions) + " levels deep at " + name.str();
    CKTwriteError(circuit, "%s", PrintfArg(report.c_str()));
    return E_BADEXPR_QUIET;
  }
  // Parsing the body checks its own calls: one that leads back here finds
  // its name on the list and is reported as recursive.
  expanding_.push_back(name);
  const int code = validate(circuit, *found->second, dialect);
  std::erase_if(expanding_, isName);
  return code;
}

int UserFunctionContext::validate(Circuit* circuit, UserFunction& function, std::int32_t dialect) {
  if (function.failed)
    return E_BADEXPR_QUIET;
  if (function.root)
    return function.noAmbiguousCall || dialect == function.dialect ? 0 : E_WRONGLANG;
  const ParserOptions options(circuit, dialect);
  bool usesAmbiguous = false;
  const char* cursor = function.body.c_str();
  function.root = ExpressionParser::parse(function.parser, cursor, options, usesAmbiguous);
  function.dialect = dialect;
  function.noAmbiguousCall = !usesAmbiguous;
  if (function.parser.hasErrors()) {
    std::string report = "Error in user defined function " + function.name.str();
    for (const YString& error : function.parser.errors)
      report += "\n" + error.str();
    CKTwriteError(circuit, "%s", PrintfArg(report.c_str()));
  }
  if (function.root)
    return 0;
  function.failed = true;
  return E_BADEXPR_QUIET;
}

int UserFunctionContext::parameterCount(const YString& name, int* count) const {
  const auto found = functions_.find(name.view());
  if (found == functions_.end()) {
    *count = -1;
    return E_NOTFOUND;
  }
  *count = static_cast<int>(found->second->parameters.size());
  return 0;
}

int defineUserFunction(Circuit* circuit, const YString& name, const std::vector<YString>& parameters,
                       const YString& body, bool definitionFlag) {
  return CKTlocalData<UserFunctionContext>(circuit)->define(circuit, name, parameters, body, definitionFlag);
}
