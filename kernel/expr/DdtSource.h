// The internal behavioural source that stands in for a ddt or sdt call of an
// expression: its voltage at an internal node is the time derivative (or
// integral) of the call's argument, which the expression then reads.
#pragma once

#include <cstdint>

#include "kernel/expr/ParserState.h"
#include "platform/support/YString.h"

class Circuit;
struct INPparseNode;

struct DdtSourceRequest {
  const INPparseNode* argument = nullptr; // the call's argument, copied into the source's own tree
  YString nodeName;                       // the internal node whose voltage is the result
  bool integral = false;                  // sdt rather than ddt
};

// Makes the node, the source (an instance of the model "$default" of the
// device "ASRC") and its "diff" or "integ" expression. False when the circuit
// has no such device or the argument does not build; the argument's messages
// are appended to `messages`.
bool CKTmakeDdtSource(Circuit* circuit, const DdtSourceRequest& request, ExprMessageList& messages,
                      std::int32_t parseFlags, int createFlag, const YString& contextName);
