// Fault translation: one process-wide signal handler for SIGFPE, SIGSEGV and
// SIGBUS that throws OsException on threads inside a translator scope and
// hands the fault on to the previous handler everywhere else.
#include "kernel/OsException.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <ucontext.h>

#include "platform/support/FpuReset.h"

namespace {

// Turns a hardware fault into a C++ exception for threads that asked for it. The first
// OsExceptionTranslatorScope installs translateFault for the whole process, and each scope raises
// a per-thread depth. On a fault the handler reads that depth: at zero it passes the signal on,
// otherwise it maps signal and code to a status, and makeOsException builds the exception with its
// class, message and module. The handlers stay installed after the last scope ends, so the depth
// alone decides.
struct StatusName {
  std::uint32_t code;
  const char* name;
};

// Searched from the last row to the first.
constexpr StatusName kFloatStatusNames[] = {
    {StatusAccessViolation, "access violation"},   {StatusFloatDivideByZero, "divide by zero"},
    {StatusFloatInvalid, "invalid operation"},     {StatusFloatDenormal, "denormal operation"},
    {StatusFloatOverflow, "overflow"},             {StatusFloatStack, "stack"},
    {StatusFloatUnderflow, "underflow"},           {StatusIntegerDivideByZero, "int divide by zero"},
};

// Returns null for a status without a row. StatusFloatMultipleFaults is one: it counts as a
// floating-point fault, but its message carries no name in brackets.
const char* floatStatusName(std::uint32_t code) {
  for (std::size_t i = std::size(kFloatStatusNames); i-- > 0;)
    if (kFloatStatusNames[i].code == code)
      return kFloatStatusNames[i].name;
  return nullptr;
}

// StatusFloatInexact is not in this set, so makeOsException files it under Unexpected and does not
// reset the floating-point state for it.
bool isFloatStatus(std::uint32_t code) {
  switch (code) {
  case StatusFloatDenormal:
  case StatusFloatDivideByZero:
  case StatusFloatInvalid:
  case StatusFloatOverflow:
  case StatusFloatStack:
  case StatusFloatUnderflow:
  case StatusFloatMultipleFaults:
  case StatusFloatMultipleTraps:
    return true;
  default:
    return false;
  }
}

const char* fileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Kept per thread, so a fault on a thread without a scope is passed on even while another thread
// is inside one.
thread_local int scopeDepth = 0;

constexpr int kSignals[] = {SIGFPE, SIGSEGV, SIGBUS};
// Entry i belongs to kSignals[i]; the two arrays must keep the same order and length.
struct sigaction previousActions[std::size(kSignals)];
std::once_flag installOnce;

struct sigaction* previousActionOf(int signal) {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == signal)
      return &previousActions[i];
  return nullptr;
}

// Null on other processors, where the handler falls back to the fault address from the signal
// information.
const void* instructionPointer(void* context) {
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return nullptr;
#endif
}

void translateFault(int signal, siginfo_t* info, void* context) {
  if (scopeDepth == 0) {
    // Not ours: let the previous handler (or the default action) deal with it.
    struct sigaction* previous = previousActionOf(signal);
    // The flag must be tested first: it tells which of the two handler members, which may share
    // storage, was set.
    if (previous && (previous->sa_flags & SA_SIGINFO) && previous->sa_sigaction) {
      previous->sa_sigaction(signal, info, context);
      return;
    }
    // A previous SIG_IGN is treated like the default action, because returning from an ignored
    // fault would run the same instruction again without end.
    if (previous && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN && previous->sa_handler) {
      previous->sa_handler(signal);
      return;
    }
    std::signal(signal, SIG_DFL); // the faulting instruction runs again and ends the program
    return;
  }
  OsFaultInfo fault;
  fault.signal = signal;
  fault.signalCode = info->si_code;
  fault.faultAddress = info->si_addr;
  fault.instructionAddress = instructionPointer(context);
  const void* address = fault.instructionAddress ? fault.instructionAddress : info->si_addr;
  throw makeOsException(osFaultStatusOfSignal(signal, info->si_code), address, fault);
}

void installHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = translateFault;
  // SA_NODEFER: the handler leaves by throwing, so the signal must not stay blocked.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &action, &previousActions[i]);
}

} // namespace

// Gives 0 for signals other than the three handled, which makeOsException turns into Unexpected. A
// SIGFPE with FPE_FLTDIV gives StatusFloatDivideByZero.
std::uint32_t osFaultStatusOfSignal(int signal, int signalCode) {
  if (signal == SIGSEGV || signal == SIGBUS)
    return StatusAccessViolation;
  if (signal != SIGFPE)
    return 0;
  switch (signalCode) {
  case FPE_INTDIV:
    return StatusIntegerDivideByZero;
  case FPE_INTOVF:
    return StatusIntegerOverflow;
  case FPE_FLTDIV:
    return StatusFloatDivideByZero;
  case FPE_FLTOVF:
    return StatusFloatOverflow;
  case FPE_FLTUND:
    return StatusFloatUnderflow;
  case FPE_FLTRES:
    return StatusFloatInexact;
  case FPE_FLTINV:
    return StatusFloatInvalid;
  default:
    return StatusFloatMultipleFaults;
  }
}

OsException makeOsException(std::uint32_t systemCode, const void* address, const OsFaultInfo& info) {
  OsException e;
  const char* module = "unknown";
  const void* base = nullptr;
  Dl_info where;
  // If the address belongs to no loaded module, the message keeps "unknown" and base 0.
  if (address && dladdr(address, &where) && where.dli_fname && *where.dli_fname) {
    module = fileNamePart(where.dli_fname);
    base = where.dli_fbase;
  }

  char description[100];
  if (systemCode == StatusAccessViolation) {
    e.code = OsException::AccessViolation;
    std::snprintf(description, sizeof description, "An access violation");
  } else if (isFloatStatus(systemCode)) {
    e.code = OsException::FloatingPoint;
    if (const char* name = floatStatusName(systemCode))
      std::snprintf(description, sizeof description, "A floating point exception (%s)", name);
    else
      std::snprintf(description, sizeof description, "A floating point exception");
    // The handler that catches this starts with a clean floating-point state.
    sp_ResetFpu();
  } else if (systemCode == StatusIntegerDivideByZero) {
    e.code = OsException::IntegerDivideByZero;
    std::snprintf(description, sizeof description, "An integer divide by zero exception");
  } else {
    e.code = OsException::Unexpected;
    std::snprintf(description, sizeof description, "An unexpected exception");
  }
  std::snprintf(e.message, sizeof e.message, "%s occurred at %llx in %s base %llx", description,
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)), module,
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(base)));
  e.systemCode = systemCode;
  e.pointers = info;
  return e;
}

// The depth is saved before it is raised, and the handlers are in place before the thread counts
// as inside. Nested scopes go 0, 1, 2.
OsExceptionTranslatorScope::OsExceptionTranslatorScope() : previousDepth_(scopeDepth) {
  std::call_once(installOnce, installHandlers);
  ++scopeDepth;
}

// Restores the saved depth, so an inner scope returns to 1 and the outer one to 0, also when an
// exception unwinds them.
OsExceptionTranslatorScope::~OsExceptionTranslatorScope() { scopeDepth = previousDepth_; }
