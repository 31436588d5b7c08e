// The user-defined functions of a circuit (".func"): their definitions, the
// checks the parser makes for each call, and the expansion of a call into a
// copy of the body with the parameters replaced by the arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/CktLocalData.h"
#include "kernel/expr/ParserState.h"
#include "platform/support/YString.h"

class Circuit;
struct INPparseNode;

// One definition; its body is parsed at its first use, in that use's dialect.
struct UserFunction {
  YString name;
  YString body;
  std::vector<YString> parameters; // in written order
  std::uint32_t nextSerial = 1;    // numbers the parameters generated from arguments
  std::int32_t dialect = 0;        // the dialect the body was parsed in
  bool noAmbiguousCall = false;    // the body calls neither log nor pwr
  bool definitionFlag = false;     // passed on when generated parameters are defined
  bool failed = false;             // the body is unusable; every use reports it
  ParserState parser{true};        // owns the parsed body
  INPparseNode* root = nullptr;    // null until the first use
};

class UserFunctionContext : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "UserFunctionContext";
  explicit UserFunctionContext(Circuit*) {}

  // E_EXISTS when the name is defined already (the first definition stays).
  int define(Circuit* circuit, const YString& name, const std::vector<YString>& parameters, const YString& body,
             bool definitionFlag);
  // For a call written in `dialect`: 0 usable, E_NOTFOUND not defined,
  // E_EXISTS the call is recursive, E_BADEXPR_QUIET the body does not parse,
  // E_WRONGLANG the body's log or pwr means something else in this dialect.
  // A body not parsed yet is refused (E_BADEXPR_QUIET, with a message) when
  // the bodies being parsed already nest 64 deep.
  int check(Circuit* circuit, const YString& name, std::int32_t dialect);
  // A copy of the body in `caller`'s pool, with the parameters replaced by
  // the arguments; arguments that are not simple become generated parameters
  // so that each is evaluated once. E_BADEXPR when it failed (the reason is
  // in `caller`'s messages).
  int expand(Circuit* circuit, const YString& name, INPparseNode* arguments, INPparseNode** root, ParserState& caller,
             const YString& contextText);
  // The number of parameters; -1 and E_NOTFOUND for a name not defined.
  int parameterCount(const YString& name, int* count) const;

private:
  int validate(Circuit* circuit, UserFunction& function, std::int32_t dialect);

  std::unordered_map<std::string, std::unique_ptr<UserFunction>, NoCaseHash, NoCaseEqual> functions_;
  std::vector<YString> expanding_; // names whose bodies are being parsed
};

// Defines a user function in the circuit's context (created on first use).
int defineUserFunction(Circuit* circuit, const YString& name, const std::vector<YString>& parameters,
                       const YString& body, bool definitionFlag);
