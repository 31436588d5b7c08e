// Commands that test the program's floating-point behaviour: the smallest
// increment that still changes 1.0 in 80-bit extended and in binary128 quad
// arithmetic, and computations that overflow, underflow, are invalid or
// divide by zero.
#include <unistd.h>

#include <cmath>

#include "runcontrol/CommandUsage.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpCommand.h"

namespace {

// Halves delta from 1 while it stays above `limit`, printing each (1 + delta)
// - 1, then the smallest of them that was not zero.
template <class Real>
void printPrecisionSteps(Real limit) {
  Real delta = 1;
  double mindelta = 1.0;
  do {
    const double result = static_cast<double>((Real(1) + delta) - Real(1));
    qz_printf("delta=%g, result=%g\n", static_cast<double>(delta), result);
    delta = delta / Real(2);
    if (result > 0)
      mindelta = result;
  } while (delta > limit);
  qz_printf("mindelta=%g\n", mindelta);
}

COMERROR testFp(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&, const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  printPrecisionSteps<long double>(1e-20L);
  return 0;
}

COMERROR testQuadFp(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&, const ScpParseContext&,
                    LexArgs*) {
  messagesRef.release();
  printPrecisionSteps<__float128>(static_cast<__float128>(1e-40L));
  return 0;
}

// Read through volatile so that every computation happens at run time.
volatile double zeroDivisor = 0.0;
volatile double quotientSink = 0.0;

// x to an integer power: a square for 2, the library power otherwise.
double powInt(double x, int n) { return n == 2 ? x * x : std::pow(x, n); }

double provoke(const YString& operation) {
  volatile double large = 1000.0;
  volatile double minusOne = -1.0;
  if (operation.equalsNoCase("sinh"))
    return std::sinh(large);
  if (operation.equalsNoCase("cosh"))
    return std::cosh(large);
  if (operation.equalsNoCase("sqrt"))
    return std::sqrt(minusOne);
  if (operation.equalsNoCase("pow"))
    return std::pow(10.0, large + 0.1);
  if (operation.equalsNoCase("pow_uf"))
    return powInt(1e-7, 100000);
  return 1.0 / zeroDivisor;
}

COMERROR testFpe(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                 const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const WordArray words(argc, argv);
  if (answerUsage(words, argv[0], "[<op>]", messages))
    return 1;
  qz_printf("result = %g\n", provoke(words[0]));
  return 0;
}

COMERROR simulatorFpe(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&, const ScpParseContext&,
                      LexArgs*) {
  messagesRef.release();
  usleep(1000 * 1000);
  quotientSink = 1.0 / zeroDivisor;
  return 0;
}

COMERROR testAssert(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&, const ScpParseContext&,
                    LexArgs*) {
  messagesRef.release();
  return 0;
}

const ScpCommandDef kTestFp("_TestFP", testFp, 8, SCP_HERE);
const ScpCommandDef kTestQuadFp("_TestQuadFP", testQuadFp, 8, SCP_HERE);
const ScpCommandDef kTestFpe("_TestFPE", testFpe, 8, SCP_HERE);
const ScpCommandDef kSimulatorFpe("SimulatorFpe", simulatorFpe, 8, SCP_HERE);
const ScpCommandDef kTestAssert("_TestAssert", testAssert, 8, SCP_HERE);

} // namespace
