// The script-function registry: a locked list of registrations filled by
// static FuncDef and FuncLoc objects of any library, and the call by name.
#include "platform/results/ScriptFunction.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// Holds only pointers: the FuncInfo and FuncLoc objects belong to whoever defined them. The mutex
// guards both lists, which FuncDef and FuncLoc change and the lookups read.
struct FunctionRegistry {
  std::mutex mutex;
  std::vector<FuncInfo*> functions;
  std::vector<const FuncLoc*> locations;
};

// Built on first use, so registrations from static objects in any order work.
FunctionRegistry& functionRegistry() {
  // Deliberately never deleted: destructors of static FuncDef and FuncLoc objects still lock and
  // edit the lists at program exit, in an order this code cannot control.
  static FunctionRegistry* instance = new FunctionRegistry;
  return *instance;
}

bool isNumericType(argType type) { return type == argNumeric || type == argReal; }

} // namespace

FuncArgs::FuncArgs(std::string name, std::vector<ScriptValue> values)
    : name_(std::move(name)), values_(std::move(values)) {
  // The pointers refer to the strings inside values_, so they are gathered after the move into the
  // member, and values_ must not change afterwards.
  pointers_.resize(values_.size());
  for (std::size_t i = 0; i < values_.size(); ++i)
    for (const std::string& s : values_[i].strings)
      pointers_[i].push_back(s.c_str());
}

const char* const* FuncArgs::getStrings(int i) const {
  if (i < 0 || i >= getCount() || !values_[i].isText)
    return nullptr;
  // An empty text argument yields a non-null pointer, leaving null to mean not supplied or not
  // text. A non-empty array has no closing null, so readers must stop at getLength.
  static const char* const empty[1] = {nullptr};
  return pointers_[i].empty() ? empty : pointers_[i].data();
}

const double* FuncArgs::getReals(int i) const {
  if (i < 0 || i >= getCount() || values_[i].isText)
    return nullptr;
  static const double empty[1] = {0.0};
  return values_[i].reals.empty() ? empty : values_[i].reals.data();
}

std::int64_t FuncArgs::getLength(int i) const {
  if (i < 0 || i >= getCount())
    return 0;
  const ScriptValue& v = values_[i];
  return static_cast<std::int64_t>(v.isText ? v.strings.size() : v.reals.size());
}

FuncResult::~FuncResult() { clear(); }

void FuncResult::clear() {
  // Slots never filled are null, which delete[] accepts; filled ones must come from new[], as
  // ost_CopyString provides.
  for (char* s : strings_)
    delete[] s;
  strings_.clear();
  reals_.clear();
  kind_ = Kind::None;
}

char** FuncResult::makeStrings(std::size_t n) {
  clear();
  kind_ = Kind::Text;
  // Null slots let clear() and strings() cope with a function that fails after filling only some.
  // With n = 0 the result still counts as text.
  strings_.assign(n, nullptr);
  return strings_.data();
}

double* FuncResult::makeReals(std::size_t n) {
  clear();
  kind_ = Kind::Real;
  reals_.assign(n, 0.0);
  return reals_.data();
}

std::vector<std::string> FuncResult::strings() const {
  std::vector<std::string> out;
  out.reserve(strings_.size());
  for (const char* s : strings_)
    out.emplace_back(s ? s : "");
  return out;
}

char* ost_CopyString(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

FuncInfo::FuncInfo(const char* name, const argType* types, int minArgs, int maxArgs, ScriptFunctionImpl function,
                   FunctionOption option)
    : name_(name), minArgs_(minArgs), maxArgs_(maxArgs), function_(function), option_(option) {
  // At least one entry is copied, even without arguments, and never more than the table holds:
  // maxArgs 0 copies 1, 3 copies 3, 40 copies 32.
  const int n = std::clamp(std::max(maxArgs, 1), 1, kMostFunctionArgs);
  std::copy(types, types + n, types_);
}

FuncDef::FuncDef(FuncInfo& info) : info_(&info) {
  FunctionRegistry& r = functionRegistry();
  std::lock_guard lock(r.mutex);
  r.functions.push_back(info_);
}

FuncDef::~FuncDef() {
  FunctionRegistry& r = functionRegistry();
  std::lock_guard lock(r.mutex);
  std::erase(r.functions, info_);
}

FuncLoc::FuncLoc(const char* name, const char* file, int line, ScriptFunctionImpl function)
    : name_(name), file_(file), line_(line), function_(function) {
  FunctionRegistry& r = functionRegistry();
  std::lock_guard lock(r.mutex);
  r.locations.push_back(this);
}

FuncLoc::~FuncLoc() {
  FunctionRegistry& r = functionRegistry();
  std::lock_guard lock(r.mutex);
  std::erase(r.locations, this);
}

FuncInfo* ost_FindFunction(const char* name) {
  if (name == nullptr)
    return nullptr;
  FunctionRegistry& r = functionRegistry();
  std::lock_guard lock(r.mutex);
  // Duplicate names are not refused on registration; the earliest one still registered wins. The
  // lock ends on return, so the pointer is good only while the FuncInfo lives.
  for (FuncInfo* info : r.functions)
    if (strcasecmp(info->name(), name) == 0)
      return info;
  return nullptr;
}

std::vector<const FuncInfo*> ost_Functions() {
  FunctionRegistry& r = functionRegistry();
  std::lock_guard lock(r.mutex);
  // The copy is made before the lock is released, so later registrations do not disturb a caller's
  // iteration.
  return {r.functions.begin(), r.functions.end()};
}

const FuncLoc* ost_FindFunctionLocation(const char* name) {
  if (name == nullptr)
    return nullptr;
  FunctionRegistry& r = functionRegistry();
  std::lock_guard lock(r.mutex);
  for (const FuncLoc* location : r.locations)
    if (strcasecmp(location->name(), name) == 0)
      return location;
  return nullptr;
}

FUNC_ERROR ost_CallFunction(const char* name, std::vector<ScriptValue> args, FuncResult& result,
                            YRef<MessageHandler> messages, const ScpParseContext& context) {
  // The fallback serves only the errors reported here; the function receives `messages` as passed,
  // possibly null.
  MessageHandler& out = messages ? *messages : *sp_GetDefaultMessageHandler();
  // A null name finds nothing and is rejected below, so building FuncArgs from `name` later is
  // sound.
  FuncInfo* info = ost_FindFunction(name);
  if (info == nullptr) {
    out.error("Unknown function '%s'", name ? name : "");
    return FUNC_FAILED;
  }
  const int count = static_cast<int>(args.size());
  if (count < info->minArgs() || count > info->maxArgs()) {
    out.error("Wrong number of arguments to function '%s'", info->name());
    return FUNC_FAILED;
  }
  for (int i = 0; i < count; ++i) {
    const argType type = info->type(i);
    // Codes other than these three, such as argNone, accept either kind. Positions are reported
    // from 1, so i = 0 reads "Argument 1".
    if ((type == argText && !args[i].isText) || (isNumericType(type) && args[i].isText)) {
      out.error("Argument %d of function '%s' must be %s", i + 1, info->name(),
                type == argText ? "text" : "numeric");
      return FUNC_FAILED;
    }
  }
  const FuncArgs funcArgs(name, std::move(args));
  // The registry lock is not held here, so a script function may itself look up or call others.
  // Pointers it got from funcArgs end with this call.
  return info->function()(funcArgs, &result, info, std::move(messages), context, FunctionRunTime{});
}
