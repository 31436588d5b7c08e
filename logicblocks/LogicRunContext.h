// What a logic-block definition needs from the instance that runs it: its
// input bits now and at its previous event, its outputs, a later call of the
// instance, and the circuit's warning and error lists; and the values of one
// evaluation (time, digMinTime, the model's defaults, user and device values).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class LogicRunHost {
public:
  virtual ~LogicRunHost() = default;
  // Bits firstBit..lastBit of input word `word`, shifted down to bit 0; 0 for
  // a word the instance does not have.
  virtual std::uint32_t inputBits(int word, unsigned firstBit, unsigned lastBit) = 0;
  virtual std::uint32_t previousInputBits(int word, unsigned firstBit, unsigned lastBit) = 0;
  // Writes output pins firstPin..lastPin (one word) from the low bits of value
  // and enable; pins the instance does not have are cut.
  virtual void setOutputs(std::uint32_t value, unsigned firstPin, unsigned lastPin, double delay,
                          std::uint32_t enable) = 0;
  // Asks for a call of the instance at `time`.
  virtual void callAt(double time) = 0;
  virtual void warning(const std::string& message) = 0;
  virtual void error(const std::string& message) = 0;
};

struct LogicRunContext {
  double time = 0.0;
  double digMinTime = 0.0;
  double outDelay = 0.0, regDelay = 0.0, minClock = 0.0, holdTime = 0.0, setupTime = 0.0;
  const double* userValues = nullptr;
  int userCount = 0;
  const double* deviceValues = nullptr;
  int deviceCount = 0;
  std::FILE* traceFile = nullptr;
  LogicRunHost* host = nullptr;
  std::string instanceName;
};
