// Named hook lists: functions registered under a hook name ("Init", "PostInit",
// "CktCreated", "Exit" ...) run in registration order when the hook is executed.
#pragma once

using AutoFunction = void (*)(void* argument);

// A static registration: enrols `function` under `hook` for the object's lifetime.
class AutoFunc {
public:
  AutoFunc(const char* hook, AutoFunction function, const char* name);
  ~AutoFunc();
  AutoFunc(const AutoFunc&) = delete;
  AutoFunc& operator=(const AutoFunc&) = delete;

  const char* hook() const { return hook_; }
  const char* name() const { return name_; }
  AutoFunction function() const { return function_; }

private:
  const char* hook_;
  AutoFunction function_;
  const char* name_;
};

// Calls every function registered under `hook` (case-insensitive) with
// `argument`; a null hook names none.
void executeAutoFunction(const char* hook, void* argument = nullptr);
