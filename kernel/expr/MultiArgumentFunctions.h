// The multi-argument built-ins that compare, choose, limit and condition
// (min_d, max_d, lt, gt, le, ge, limit, limits, if, iff), their preparation
// hooks, and the rewrite of the legacy limit_old.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/expr/BuiltinFunctionTable.h"

class ParserState;

extern const CallNImpl implMinD;      // min_d (94)
extern const CallNImpl implMaxD;      // max_d (95)
extern const CallNImpl implCompareLt; // lt (75)
extern const CallNImpl implCompareGt; // gt (75)
extern const CallNImpl implCompareLe; // le (75)
extern const CallNImpl implCompareGe; // ge (75)
extern const CallNImpl implLimit;     // limit (69)
extern const CallNImpl implLimits;    // limits (70)
extern const CallNImpl implIf;        // if, iff (71)

// Preparation hooks.
BuiltinPrepareFunction prepareChoiceProbe;
BuiltinPrepareFunction prepareLimitProbe;
BuiltinPrepareFunction prepareCompareState;
BuiltinPrepareFunction prepareIfMode;

// limit_old(x, lo, hi) as min(max(x, lo), hi); null after the message
// "Incorrect number of arguments to function 'LIMIT'".
INPparseNode* rewriteLimitOld(Circuit* circuit, INPparseNode* arguments, ParserState& state, std::string_view name);
