// Script functions: the registration records (FuncInfo, FuncDef, FuncLoc),
// the arguments and result of a call, and the call by name through which the
// script processor runs a registered function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/support/MessageHandler.h"
#include "platform/support/YRef.h"
#include "platform/commands/ScpCommand.h"

// Result codes of a script function.
using FUNC_ERROR = int;
constexpr FUNC_ERROR FUNC_OK = 0;
constexpr FUNC_ERROR FUNC_FAILED = 2; // failed after an error message

// Argument type codes: entry k of a function's table is argument k's type.
using argType = std::int32_t;
constexpr argType argNumeric = 0;
constexpr argType argText = 1;
constexpr argType argNone = 3; // first entry of functions without arguments
constexpr argType argReal = 4;
constexpr int kMostFunctionArgs = 32;

// Flags kept with a registration; the registry reads none of them.
struct FunctionOption {
  std::uint8_t flag1 = 0;
  std::uint8_t flag2 = 0;
  std::uint8_t flag3 = 0;
};

// What the caller knows about the call's run; no function reads it.
struct FunctionRunTime {};

// One argument of a call: a vector of strings or of reals.
struct ScriptValue {
  bool isText = true;
  std::vector<std::string> strings;
  std::vector<double> reals;

  static ScriptValue text(std::vector<std::string> s) { return ScriptValue{true, std::move(s), {}}; }
  static ScriptValue numbers(std::vector<double> r) { return ScriptValue{false, {}, std::move(r)}; }
};

class FuncArgs {
public:
  FuncArgs(std::string name, std::vector<ScriptValue> values);

  // Argument i's strings; null when it was not supplied or is not text.
  const char* const* getStrings(int i) const;
  // Argument i's reals; null when it was not supplied or is not numeric.
  const double* getReals(int i) const;
  std::int64_t getLength(int i) const;
  int getCount() const { return static_cast<int>(values_.size()); }
  const char* getName() const { return name_.c_str(); }

private:
  std::string name_;
  std::vector<ScriptValue> values_;
  std::vector<std::vector<const char*>> pointers_;
};

// The value a function hands back: strings it fills with heap copies that the
// result then owns, or reals; neither when the function returns no value.
class FuncResult {
public:
  FuncResult() = default;
  ~FuncResult();
  FuncResult(const FuncResult&) = delete;
  FuncResult& operator=(const FuncResult&) = delete;

  // n empty slots for heap-allocated (new[]) strings; replaces any earlier result.
  char** makeStrings(std::size_t n);
  // n reals, all 0; replaces any earlier result.
  double* makeReals(std::size_t n);

  bool hasValue() const { return kind_ != Kind::None; }
  bool isText() const { return kind_ == Kind::Text; }
  // The strings made (an unfilled slot reads as empty).
  std::vector<std::string> strings() const;
  const std::vector<double>& reals() const { return reals_; }

private:
  enum class Kind { None, Text, Real };
  void clear();

  Kind kind_ = Kind::None;
  std::vector<char*> strings_;
  std::vector<double> reals_;
};

// Makes a heap copy of a text for a string slot of a FuncResult.
char* ost_CopyString(const std::string& text);

class FuncInfo;
using ScriptFunctionImpl = FUNC_ERROR (*)(const FuncArgs& args, FuncResult* result, FuncInfo* info,
                                          YRef<MessageHandler> messages, const ScpParseContext& context,
                                          const FunctionRunTime& runTime);

class FuncInfo {
public:
  // `types` holds at least maxArgs entries (or one when maxArgs is 0).
  FuncInfo(const char* name, const argType* types, int minArgs, int maxArgs, ScriptFunctionImpl function,
           FunctionOption option);

  const char* name() const { return name_; }
  argType type(int i) const { return i >= 0 && i < kMostFunctionArgs ? types_[i] : 0; }
  int minArgs() const { return minArgs_; }
  int maxArgs() const { return maxArgs_; }
  ScriptFunctionImpl function() const { return function_; }
  FunctionOption option() const { return option_; }

private:
  const char* name_;
  argType types_[kMostFunctionArgs] = {};
  int minArgs_;
  int maxArgs_;
  ScriptFunctionImpl function_;
  FunctionOption option_;
};

// Enters a function in the registry for the object's lifetime.
class FuncDef {
public:
  explicit FuncDef(FuncInfo& info);
  ~FuncDef();
  FuncDef(const FuncDef&) = delete;
  FuncDef& operator=(const FuncDef&) = delete;

private:
  FuncInfo* info_;
};

// Records where a function is defined.
class FuncLoc {
public:
  FuncLoc(const char* name, const char* file, int line, ScriptFunctionImpl function);
  ~FuncLoc();
  FuncLoc(const FuncLoc&) = delete;
  FuncLoc& operator=(const FuncLoc&) = delete;

  const char* name() const { return name_; }
  const char* file() const { return file_; }
  int line() const { return line_; }
  ScriptFunctionImpl function() const { return function_; }

private:
  const char* name_;
  const char* file_;
  int line_;
  ScriptFunctionImpl function_;
};

// The function registered under the name (letter case ignored); null when none.
FuncInfo* ost_FindFunction(const char* name);
// Every registered function, in registration order.
std::vector<const FuncInfo*> ost_Functions();
// Where the function was defined; null when no location was recorded.
const FuncLoc* ost_FindFunctionLocation(const char* name);

// Calls the function registered under `name` with the arguments: checks the
// argument count and the text/numeric kind of each argument against the
// registration and reports a mismatch or an unknown name through the handler
// (FUNC_FAILED); otherwise returns the function's own result code.
FUNC_ERROR ost_CallFunction(const char* name, std::vector<ScriptValue> args, FuncResult& result,
                            YRef<MessageHandler> messages, const ScpParseContext& context);
