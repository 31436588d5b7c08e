// Functions published by name: a module publishes a function with a static
// RegisterDynFuncDef, and modules that may not link it (plug-ins, libraries
// loaded at run time) find it by that name or request it with a static
// RegisterDynFuncCall, which keeps a pointer to it up to date.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class RegisterDynFuncDef {
public:
  template <class Function>
  RegisterDynFuncDef(const char* name, Function* function)
      : RegisterDynFuncDef(name, reinterpret_cast<void (*)()>(function), 0) {}
  ~RegisterDynFuncDef();
  RegisterDynFuncDef(const RegisterDynFuncDef&) = delete;
  RegisterDynFuncDef& operator=(const RegisterDynFuncDef&) = delete;

private:
  RegisterDynFuncDef(const char* name, void (*function)(), int);
  const char* name_;
  void (*function_)();
};

// The function published under the name (letter case counts); null when none
// is. The caller casts it back to the published type.
void (*sp_FindDynFunc(const char* name))();

template <class Function>
Function* sp_FindDynFunc(const char* name) {
  return reinterpret_cast<Function*>(sp_FindDynFunc(name));
}

// A request for the function published under a name: `slot` holds the
// function while one is published (the oldest publication), null otherwise.
// A critical request is one the module cannot work without.
class RegisterDynFuncCall {
public:
  template <class Function>
  RegisterDynFuncCall(const char* name, Function** slot, bool critical, const char* file, int line)
      : RegisterDynFuncCall(name, slot, &assign<Function>, critical, file, line) {}
  ~RegisterDynFuncCall();
  RegisterDynFuncCall(const RegisterDynFuncCall&) = delete;
  RegisterDynFuncCall& operator=(const RegisterDynFuncCall&) = delete;

  using Assign = void (*)(void* slot, void (*function)());

private:
  template <class Function>
  static void assign(void* slot, void (*function)()) {
    *static_cast<Function**>(slot) = reinterpret_cast<Function*>(function);
  }
  RegisterDynFuncCall(const char* name, void* slot, Assign assign, bool critical, const char* file, int line);
};

// One published or requested function: its name, "published" or
// "requested", the requesting source file and line (empty and 0 for a
// publication), "resolved" or "unresolved", "critical" or "optional" (empty
// for a publication), and the number of publications of the name.
struct DynamicFunctionInfo {
  YString name;
  YString role;
  YString file;
  int line = 0;
  YString state;
  YString criticality;
  int publications = 0;
};

// Every publication and request, publications first, each group in name order.
void sp_GetDynamicFunctionInfo(std::vector<DynamicFunctionInfo>& out);
// The requests that no publication answers (only the critical ones when
// `criticalOnly`), in name order.
void sp_GetUnresolvedDynamicFunctions(std::vector<DynamicFunctionInfo>& out, bool criticalOnly);
