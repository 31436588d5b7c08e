// Translation of hardware faults (invalid memory access, floating-point traps,
// integer division by zero) into a C++ exception on threads that hold an
// OsExceptionTranslatorScope. Code that may fault must be built with
// -fnon-call-exceptions (the ckt library passes it on to its users).
#pragma once

#include <cstdint>
#include <exception>

#include "platform/support/QzException.h"

// Where and how the fault happened, as the signal reported it.
struct OsFaultInfo {
  int signal = 0;
  int signalCode = 0;
  const void* faultAddress = nullptr;       // the memory address for access faults
  const void* instructionAddress = nullptr; // the faulting instruction
};

class OsException : public QzException {
public:
  enum Code : std::int32_t { AccessViolation = 0, FloatingPoint = 1, IntegerDivideByZero = 3, Unexpected = 4 };

  const char* what() const noexcept override { return message; }
  const char* name() const noexcept override { return "OsException"; }

  std::int32_t code = Unexpected;
  char message[1000] = {};
  std::uint32_t systemCode = 0; // status code of the fault (0xC0000005 access violation, ...)
  OsFaultInfo pointers;
};

// Status codes of the faults, as the system classifies them.
enum OsFaultStatus : std::uint32_t {
  StatusAccessViolation = 0xC0000005u,
  StatusFloatDenormal = 0xC000008Du,
  StatusFloatDivideByZero = 0xC000008Eu,
  StatusFloatInexact = 0xC000008Fu,
  StatusFloatInvalid = 0xC0000090u,
  StatusFloatOverflow = 0xC0000091u,
  StatusFloatStack = 0xC0000092u,
  StatusFloatUnderflow = 0xC0000093u,
  StatusIntegerDivideByZero = 0xC0000094u,
  StatusIntegerOverflow = 0xC0000095u,
  StatusFloatMultipleFaults = 0xC00002B4u,
  StatusFloatMultipleTraps = 0xC00002B5u,
};

// Builds the exception for a fault of `systemCode` at instruction `address`:
// code, message "<description> occurred at <hex> in <module> base <hex>".
OsException makeOsException(std::uint32_t systemCode, const void* address, const OsFaultInfo& info = {});

// The status code of a POSIX signal and its si_code.
std::uint32_t osFaultStatusOfSignal(int signal, int signalCode);

// While an object lives, faults on its thread throw OsException; faults on
// threads without one end the program as usual. Scopes nest.
class OsExceptionTranslatorScope {
public:
  OsExceptionTranslatorScope();
  ~OsExceptionTranslatorScope();
  OsExceptionTranslatorScope(const OsExceptionTranslatorScope&) = delete;
  OsExceptionTranslatorScope& operator=(const OsExceptionTranslatorScope&) = delete;

private:
  int previousDepth_;
};
