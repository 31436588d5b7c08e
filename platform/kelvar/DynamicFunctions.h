// Functions published by name: a module publishes a function with a static
// RegisterDynFuncDef, and modules that may not link it (plug-ins, libraries
// loaded at run time) find it by that name.
#pragma once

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
