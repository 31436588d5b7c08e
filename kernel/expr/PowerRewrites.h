// The builders of pwr (also "$pwr_n", the "**" operator) and pwrs: rewritten
// into |x|^y and |x|^y*sgn(x) while the tree is parsed.
#pragma once

#include <string_view>

#include "kernel/expr/ParserState.h"

INPparseNode* rewritePwr(Circuit* circuit, INPparseNode* arguments, ParserState& state, std::string_view name);
INPparseNode* rewritePwrs(Circuit* circuit, INPparseNode* arguments, ParserState& state, std::string_view name);
