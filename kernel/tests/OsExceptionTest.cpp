// Faults inside a translator scope become OsException with the fault's code and
// text, and the thread carries on; the description table is checked directly.
#include "kernel/OsException.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <regex>
#include <string>
#include <thread>

// The compiler must neither inline nor drop the faulting calls: GCC's noipa
// also stops it from reasoning across them; clang has only noinline, so the
// operands are read through volatile variables, which it cannot fold.
#if __has_attribute(noipa)
#define SIM_OPAQUE_CALL noipa
#else
#define SIM_OPAQUE_CALL noinline
#endif

namespace {

// With this sanitizer check left on, an instrumented build would report the zero divisor itself
// instead of letting the divide instruction fault.
__attribute__((SIM_OPAQUE_CALL, no_sanitize("integer-divide-by-zero"))) int divideBy(int divisor) {
  volatile int d = divisor;
  return 7 / d;
}

__attribute__((SIM_OPAQUE_CALL, no_sanitize("null"))) void writeThrough(int* target) {
  // The volatile stands after the star, so it is the pointer that is read afresh, not the int it
  // points to. That hides from the compiler that the address is null.
  int* volatile p = target;
  *p = 1;
}

// Keeps a translator scope alive for just this one call and hands back the OsException it caught;
// an exception of another type passes through. If the fault returns normally, the test is marked
// failed and the caller gets a default OsException, so its later comparisons still run.
OsException catchFault(void (*fault)()) {
  OsExceptionTranslatorScope scope;
  try {
    fault();
  } catch (const OsException& e) {
    // Returned as a copy, because e refers to the exception object, which ends with this handler.
    return e;
  }
  // A non-fatal failure is needed here: the fatal gtest macros return without a value and so
  // compile only in functions that return void.
  ADD_FAILURE() << "no exception";
  return {};
}

__attribute__((SIM_OPAQUE_CALL, no_sanitize("float-divide-by-zero"))) double divideReal(double a, double b) {
  // Reading the dividend through a volatile keeps the division at run time, after the caller has
  // switched the trap on.
  volatile double dividend = a;
  return dividend / b;
}

// Storing into volatile variables makes the results count as used, so the divisions cannot be
// dropped as dead code.
volatile int sink;
volatile double realSink;
void integerDivision() { sink = divideBy(0); }
void nullWrite() { writeThrough(nullptr); }
void trappedFloatDivision() {
  // Floating point traps are off by default, and 1.0 / 0.0 would then quietly give infinity. The
  // trap is not switched off again here; the test of the FPU state relies on that.
  feenableexcept(FE_DIVBYZERO);
  realSink = divideReal(1.0, 0.0);
}

// regex_match needs the whole message to fit, so nothing may follow the base. Both numbers are
// lowercase hex without 0x, and the module name ties the test to a binary called kernel_tests.
const std::regex kAtModule(".* occurred at [0-9a-f]+ in kernel_tests base [0-9a-f]+");

TEST(OsException, IntegerDivisionByZeroBecomesCode3) {
  OsException e = catchFault(integerDivision);
  EXPECT_EQ(e.code, OsException::IntegerDivideByZero);
  EXPECT_EQ(e.systemCode, StatusIntegerDivideByZero);
  // rfind with position 0 looks only at the start of the string, so 0 means the message begins
  // with this text and npos means it does not.
  EXPECT_EQ(std::string(e.message).rfind("An integer divide by zero exception occurred at ", 0), 0u) << e.message;
  EXPECT_TRUE(std::regex_match(e.message, kAtModule)) << e.message;
}

TEST(OsException, NullWriteBecomesAccessViolation) {
  OsException e = catchFault(nullWrite);
  EXPECT_EQ(e.code, OsException::AccessViolation);
  EXPECT_EQ(e.systemCode, StatusAccessViolation);
  EXPECT_EQ(std::string(e.what()).rfind("An access violation occurred at ", 0), 0u) << e.what();
  // This is the address being written to, null here, and not the address of the faulting
  // instruction.
  EXPECT_EQ(e.pointers.faultAddress, nullptr);
}

TEST(OsException, FloatingPointTrapIsCode1AndResetsTheFpu) {
  OsException e = catchFault(trappedFloatDivision);
  EXPECT_EQ(e.code, OsException::FloatingPoint);
  EXPECT_EQ(std::string(e.message).rfind("A floating point exception (divide by zero) occurred at ", 0), 0u)
      << e.message;
  // fegetexcept returns the mask of enabled traps. The faulting function left FE_DIVBYZERO on, so
  // 0 shows that the translation cleared it.
  EXPECT_EQ(fegetexcept(), 0) << "traps are off again for the handler";
}

TEST(OsException, ThreadGoesOnAfterRepeatedFaults) {
  // More than one round matters: if the signal stayed blocked after the first fault, the next one
  // would kill the process instead of throwing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(catchFault(integerDivision).code, OsException::IntegerDivideByZero);
    EXPECT_EQ(catchFault(nullWrite).code, OsException::AccessViolation);
  }
  int code = -1;
  // The new thread enters a scope of its own inside catchFault. The join comes before code is
  // read, and the start value -1 would show that nothing was stored.
  std::thread other([&] { code = catchFault(nullWrite).code; });
  other.join();
  EXPECT_EQ(code, OsException::AccessViolation);
}

// Leaving the inner scope must put the outer translator back rather than switch translation off.
TEST(OsException, NestedScopesRestoreTheOuterOne) {
  OsExceptionTranslatorScope outer;
  { OsExceptionTranslatorScope inner; }
  // Called as the translated code is, through a pointer: clang takes a direct
  // call of a function without calls for one that cannot throw, and gives it
  // no handler.
  void (*volatile fault)() = integerDivision;
  EXPECT_THROW(fault(), OsException);
}

TEST(OsExceptionDeathTest, FaultOutsideAnyScopeEndsTheProgram) {
  // The threadsafe style starts the test binary again for the child instead of only forking, which
  // matters because other tests here start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  { OsExceptionTranslatorScope scope; }
  // The scope above has already been left, so this also checks that its destructor ends the
  // translation. The fault kills only the child process.
  EXPECT_DEATH(integerDivision(), "");
}

struct DescriptionCase {
  std::uint32_t status;
  int code;
  const char* description;
};

// The two "multiple" statuses have no single cause, so their text has no reason in parentheses.
// StatusFloatInexact falls under Unexpected although it is a floating point status.
constexpr DescriptionCase kDescriptions[] = {
    {StatusAccessViolation, OsException::AccessViolation, "An access violation"},
    {StatusFloatDivideByZero, OsException::FloatingPoint, "A floating point exception (divide by zero)"},
    {StatusFloatInvalid, OsException::FloatingPoint, "A floating point exception (invalid operation)"},
    {StatusFloatDenormal, OsException::FloatingPoint, "A floating point exception (denormal operation)"},
    {StatusFloatOverflow, OsException::FloatingPoint, "A floating point exception (overflow)"},
    {StatusFloatStack, OsException::FloatingPoint, "A floating point exception (stack)"},
    {StatusFloatUnderflow, OsException::FloatingPoint, "A floating point exception (underflow)"},
    {StatusFloatMultipleFaults, OsException::FloatingPoint, "A floating point exception"},
    {StatusFloatMultipleTraps, OsException::FloatingPoint, "A floating point exception"},
    {StatusIntegerDivideByZero, OsException::IntegerDivideByZero, "An integer divide by zero exception"},
    {StatusFloatInexact, OsException::Unexpected, "An unexpected exception"},
    {StatusIntegerOverflow, OsException::Unexpected, "An unexpected exception"},
};

TEST(OsException, DescriptionPerStatusAndUnknownModule) {
  for (const DescriptionCase& c : kDescriptions) {
    // An address outside every module names the module "unknown" with base 0.
    OsException e = makeOsException(c.status, reinterpret_cast<const void*>(0x10));
    EXPECT_EQ(e.code, c.code) << c.description;
    // The address 0x10 is printed as 10, in hex without a prefix.
    EXPECT_EQ(std::string(e.message), std::string(c.description) + " occurred at 10 in unknown base 0");
  }
}

TEST(OsException, SignalsMapToStatusCodes) {
  EXPECT_EQ(osFaultStatusOfSignal(SIGSEGV, SEGV_MAPERR), StatusAccessViolation);
  EXPECT_EQ(osFaultStatusOfSignal(SIGBUS, BUS_ADRALN), StatusAccessViolation);
  // SIGFPE covers integer and floating point faults alike, so the signal number is not enough and
  // the second argument has to decide.
  EXPECT_EQ(osFaultStatusOfSignal(SIGFPE, FPE_INTDIV), StatusIntegerDivideByZero);
  EXPECT_EQ(osFaultStatusOfSignal(SIGFPE, FPE_FLTDIV), StatusFloatDivideByZero);
  EXPECT_EQ(osFaultStatusOfSignal(SIGFPE, FPE_FLTINV), StatusFloatInvalid);
  EXPECT_EQ(osFaultStatusOfSignal(SIGFPE, FPE_FLTOVF), StatusFloatOverflow);
  EXPECT_EQ(osFaultStatusOfSignal(SIGFPE, FPE_FLTUND), StatusFloatUnderflow);
  // Together with the table above, an inexact trap therefore ends up as an Unexpected exception,
  // not as FloatingPoint.
  EXPECT_EQ(osFaultStatusOfSignal(SIGFPE, FPE_FLTRES), StatusFloatInexact);
}

} // namespace
