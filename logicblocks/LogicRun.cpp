// Initialisation, port check, evaluation, accept and roll-back of an
// instance's logic-block definition.
#include "logicblocks/LogicRun.h"

#include <strings.h>

#include "logicblocks/LogicRegisterRun.h"

namespace {

// Runs an instance's logic-block definition by walking its linked statements in order.
// Initialisation resolves registers and output delays first. Each evaluation then computes the
// statements' expression trees recursively into 32-bit values and hands the results either to the
// register functions or to the output ports. A port remembers the value and enable it last sent,
// so the host hears only of changes, except after a roll-back, which sets resend flags that the
// next evaluation clears.
double resolvePortDelay(const QualifierValue& q, const LogicRunContext& run) {
  switch (q.source) {
  case QV_CONSTANT:
    return q.value;
  case QV_USER:
    // An index outside the supplied values falls back to the default output delay: with two user
    // values, index 2 gives run.outDelay.
    return q.index >= 0 && q.index < run.userCount ? run.userValues[q.index] : run.outDelay;
  case QV_DEVICE:
    return q.index >= 0 && q.index < run.deviceCount ? run.deviceValues[q.index] : run.outDelay;
  default:
    return run.outDelay;
  }
}

bool isStatementRegister(const LogicNode* s) { return s->kind == NODE_REGISTER || s->kind == NODE_REGISTER_ASYNC; }
bool isStatementPort(const LogicNode* s) { return s->kind == NODE_PORT_ASSIGN || s->kind == NODE_PORT_ENABLE; }

// Reads of registers go through logicRegisterRead, so evaluating an expression can also bring due
// register changes up to date.
std::uint32_t evaluate(const LogicNode* node, const LogicRunContext& run) {
  switch (node->kind) {
  case NODE_CONST:
    return node->constant;
  case NODE_PORT: {
    const LogicPort& port = *node->port;
    // Without a host, and for a port that is not an input, the read gives 0.
    return port.type == PORT_INPUT && run.host ? run.host->inputBits(port.word, port.firstPin, port.lastPin) : 0;
  }
  case NODE_BINARY: {
    // Both operands are evaluated, the left one first; there is no short circuit at this level.
    const std::uint32_t a = evaluate(node->left, run);
    return node->op(a, evaluate(node->right, run));
  }
  case NODE_UNARY:
    // Unary operations share the two-argument signature, so the second argument is a filler.
    return node->op(evaluate(node->left, run), 0);
  case NODE_COND:
    // Only the chosen branch is evaluated, so registers in the other one are not read.
    return evaluate(node->condition, run) ? evaluate(node->left, run) : evaluate(node->right, run);
  case NODE_REGISTER:
    return logicRegisterRead(*node->reg, evaluate(node->left, run), run);
  default:
    return 0; // statement kinds never stand in an expression
  }
}

// After a roll-back both resend flags are set. On a port with an enable, whichever of setOutput
// and setEnable runs first just stores its part and clears its own flag, and the second sends both
// together in one call.
void setOutput(LogicPort& port, std::uint32_t value, const LogicRunContext& run) {
  if (port.hasEnable && port.resendEnable) {
    port.value = value;
    port.resend = false;
    return;
  }
  if (port.type != PORT_OUTPUT || (value == port.value && !port.resend))
    return;
  // A port without an enable expression drives all its pins, hence the mask of ones.
  if (run.host)
    run.host->setOutputs(value, port.firstPin, port.lastPin, port.resolvedDelay, port.hasEnable ? port.enable : ~0u);
  port.value = value;
  port.resend = port.resendEnable = false;
}

void setEnable(LogicPort& port, std::uint32_t enable, const LogicRunContext& run) {
  // The value has not been recomputed since the roll-back, so sending now would pair the new
  // enable with a stale value; setOutput sends both later.
  if (port.resend) {
    port.enable = enable;
  } else if (port.type == PORT_OUTPUT && (enable != port.enable || port.resendEnable)) {
    if (run.host)
      run.host->setOutputs(port.value, port.firstPin, port.lastPin, port.resolvedDelay, enable);
    port.enable = enable;
    port.resend = false;
  }
  port.resendEnable = false;
}

// Only the first pin has to exist. An output port on pins 0 to 3 passes with two output pins, and
// the host cuts the rest.
bool fits(const LogicPort& port, int inputPins, int outputPins) {
  if (port.type == PORT_OUTPUT)
    return port.firstPin < static_cast<std::uint32_t>(outputPins);
  // Input pins are counted across words: word 1 with first pin 8 is pin 40 and needs at least 41
  // inputs. The 64-bit product keeps a large word number from overflowing.
  if (port.type == PORT_INPUT)
    return static_cast<std::int64_t>(port.word) * 32 + port.firstPin < inputPins;
  return true;
}

// The first port reached from `node` that lies outside the pins, or null.
const LogicPort* outsidePort(const LogicNode* node, int inputPins, int outputPins) {
  if (!node)
    return nullptr;
  if (node->port && !fits(*node->port, inputPins, outputPins))
    return node->port;
  // A register's clock is not a child of the node, so it is checked wherever the register is
  // referred to.
  if (node->reg && node->reg->clock && !fits(*node->reg->clock, inputPins, outputPins))
    return node->reg->clock;
  for (const LogicNode* child : {node->left, node->right, node->condition})
    if (const LogicPort* port = outsidePort(child, inputPins, outputPins))
      return port;
  return nullptr;
}

} // namespace

void albInitialise(LogicDefinition& definition, const LogicRunContext& run) {
  definition.traceFile = run.traceFile;
  for (const auto& reg : definition.registers) {
    const bool user = strcasecmp(reg->name.c_str(), "USER") == 0;
    // Filled only while the size is still 0, and before the resolve and allocate calls below, so
    // that size and initial values are in place for them.
    if ((user || strcasecmp(reg->name.c_str(), "DEVICE") == 0) && reg->size == 0) {
      const int count = user ? run.userCount : run.deviceCount;
      const double* values = user ? run.userValues : run.deviceValues;
      reg->size = static_cast<std::uint32_t>(count);
      reg->initValues.resize(reg->size);
      // The step through a signed 64-bit integer cuts the fraction and lets negative values wrap:
      // -1.5 becomes -1 and then 0xffffffff. A direct conversion of a negative double to an
      // unsigned type would be undefined.
      for (int i = 0; i < count; ++i)
        reg->initValues[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(static_cast<std::int64_t>(values[i]));
    }
    logicRegisterResolve(*reg, run);
    logicRegisterAllocate(*reg);
  }
  for (LogicNode* s = definition.statements; s; s = s->next)
    if (isStatementPort(s))
      s->port->resolvedDelay = resolvePortDelay(s->port->delay, run);
  if (std::FILE* trace = definition.traceFile) {
    std::fprintf(trace, "Trace File %s\n\nTime\t", run.instanceName.c_str());
    // Columns stand in statement order; asynchronous assignments and enables get none.
    for (const LogicNode* s = definition.statements; s; s = s->next) {
      if (s->kind == NODE_REGISTER)
        std::fprintf(trace, "\t%s", s->reg->name.c_str());
      else if (s->kind == NODE_PORT_ASSIGN)
        std::fprintf(trace, "\t%s", s->port->name.c_str());
    }
    std::fputc('\n', trace);
  }
}

bool albCheckPorts(const LogicDefinition& definition, int inputPins, int outputPins, const LogicRunContext& run) {
  for (const LogicNode* s = definition.statements; s; s = s->next)
    if (outsidePort(s, inputPins, outputPins)) {
      if (run.host)
        run.host->error("Ports too small for logic definition of instance '" + run.instanceName + "'");
      return false;
    }
  return true;
}

void albEvaluate(LogicDefinition& definition, const LogicRunContext& run, bool instantiating) {
  for (LogicNode* s = definition.statements; s; s = s->next)
    if (isStatementRegister(s))
      logicRegisterBeginEvaluation(*s->reg);
  std::FILE* trace = definition.traceFile;
  if (trace)
    std::fprintf(trace, "%15g", run.time);
  // Set once any asynchronous assignment of this evaluation has fired; only then do clocked writes
  // need to ask whether their element is asserted.
  bool asyncFired = false;
  const bool atZero = run.time == 0.0;
  for (LogicNode* s = definition.statements; s; s = s->next) {
    switch (s->kind) {
    case NODE_REGISTER: {
      // While instantiating at time 0 the register statements are skipped, but the port statements
      // still run.
      if (atZero && instantiating)
        break;
      const std::uint32_t index = evaluate(s->left, run);
      if (atZero)
        logicRegisterWriteAtZero(*s->reg, index, evaluate(s->right, run), false, run);
      else if (!(asyncFired && logicRegisterIsAsserted(*s->reg, index)))
        logicRegisterWrite(*s->reg, index, evaluate(s->right, run), run);
      logicRegisterTrace(*s->reg, trace, index, run);
      break;
    }
    case NODE_REGISTER_ASYNC: {
      if (atZero && instantiating)
        break;
      // The right side holds the condition and, as its left child, the value: for "q := in[1] ? 0"
      // they are in[1] and 0. Index and value are evaluated only when the condition holds.
      const LogicNode* async = s->right;
      if (evaluate(async->condition, run)) {
        const std::uint32_t index = evaluate(s->left, run);
        if (atZero)
          logicRegisterWriteAtZero(*s->reg, index, evaluate(async->left, run), true, run);
        else
          logicRegisterWriteAsync(*s->reg, index, evaluate(async->left, run), run);
        asyncFired = true;
      }
      break;
    }
    case NODE_PORT_ASSIGN:
      setOutput(*s->port, evaluate(s->left, run), run);
      if (trace)
        std::fprintf(trace, "\t%u", s->port->value);
      break;
    case NODE_PORT_ENABLE:
      setEnable(*s->port, evaluate(s->left, run), run);
      break;
    default:
      break;
    }
  }
  if (trace)
    std::fputc('\n', trace);
  // Done after the whole walk, so that an assertion stays visible to every later clocked write of
  // this evaluation.
  if (asyncFired)
    for (LogicNode* s = definition.statements; s; s = s->next)
      if (s->kind == NODE_REGISTER_ASYNC)
        logicRegisterEndAsync(*s->reg);
}

void albAccept(LogicDefinition& definition) {
  for (const auto& reg : definition.registers)
    if (reg->allocated)
      logicRegisterAccept(*reg);
}

void albRollBack(LogicDefinition& definition, double time) {
  bool rolled = false;
  for (const auto& reg : definition.registers)
    if (reg->allocated && logicRegisterRollBack(*reg, time))
      rolled = true;
  // Done even when no register was restored: an unchanged output value must still be sent again.
  for (LogicNode* s = definition.statements; s; s = s->next)
    if (isStatementPort(s))
      s->port->resend = s->port->resendEnable = true;
  if (rolled && definition.traceFile)
    std::fprintf(definition.traceFile, "\nRoll back to %15g\n\n", time);
}
