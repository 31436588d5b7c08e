// Convergence-diagnostic probes of expression nodes: with option "convDiag"
// above 1, tagged nodes register with the probe sink of the device that owns
// the expression while the tree is prepared, and report their values to it
// while the tree is evaluated.
#pragma once

#include <cstdint>

#include "kernel/expr/EvalContext.h"

class YString;

// Whether the circuit's "convDiag" asks for probes.
bool probesWanted(const Circuit* circuit);

// Reports `value` for `node` when its circuit asks for probes, the context
// has a sink and the node has a serial; under `name` (interned in the
// circuit) when given, else under the node's own name.
void reportProbeValue(EvalContext& context, const INPparseNode* node, double value, const char* name = nullptr);

// Gives `node` the sink's next serial and registers it under `name` (already
// interned in the circuit), when the circuit asks for probes and a sink is given.
void registerNodeProbe(Circuit* circuit, ExpressionProbeSink* sink, INPparseNode* node, const char* name);

// "%s%s" of name and suffix, at most 256 characters, interned in the circuit.
const char* formatProbeName(Circuit* circuit, const YString& name, const char* suffix);
