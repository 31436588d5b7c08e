// The operators of the logic-block language on unsigned 32-bit values, found
// by their token.
#pragma once

#include "logicblocks/LogicProgram.h"

// The two-operand operator of a token (a character or a named token code).
LogicOperator logicBinaryOperator(int token);
// The one-operand operator of "+", "-", "!" or "~" (the second operand is ignored).
LogicOperator logicUnaryOperator(int token);
