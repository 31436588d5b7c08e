// Probe registration and reports of expression nodes.
#include "kernel/expr/ProbeReport.h"

#include <string>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "platform/support/YString.h"

// Gates both registration and reporting below, so the two fall silent together. A convDiag of
// exactly 1 is not enough, and a null circuit or option block counts as no.
bool probesWanted(const Circuit* circuit) {
  return circuit && circuit->optionBlock && circuit->optionBlock->convDiag > 1;
}

void reportProbeValue(EvalContext& context, const INPparseNode* node, double value, const char* name) {
  if (!context.probeSink || node->serial <= 0 || !probesWanted(context.circuit))
    return;
  // The name is interned only after the tests above have passed, so evaluations without probes
  // skip that work.
  const char* interned = name ? name : CKTinternName(context.circuit, node->name.c_str());
  context.probeSink->reportValue(context.circuit, interned, node->serial, value);
}

void registerNodeProbe(Circuit* circuit, ExpressionProbeSink* sink, INPparseNode* node, const char* name) {
  if (!sink || !probesWanted(circuit))
    return;
  // Serials count from 1: a node whose serial is 0 has no probe.
  node->serial = ++sink->probeCount;
  sink->registerProbe(circuit, name, node->serial);
}

const char* formatProbeName(Circuit* circuit, const YString& name, const char* suffix) {
  std::string text = name.str() + suffix;
  // The cut takes the end of the joined text: a 250-character name with a 10-character suffix
  // keeps just the suffix's first 6 characters.
  if (text.size() > 256)
    text.resize(256);
  return CKTinternName(circuit, text.c_str());
}
