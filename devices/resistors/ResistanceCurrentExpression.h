// The current of a level-2 resistor whose resistance is an expression of
// circuit quantities: "v(P,N)/(<text>)" between its terminals, built at
// setup with the messages of its failures.
#pragma once

#include <memory>

#include "devices/resistors/ResistanceExpression.h"

// The expression of the current through the instance between P and N; null,
// with the message listed, when the node names cannot be found or the text
// does not parse.
std::unique_ptr<ResistanceExpression> makeResistanceCurrent(Circuit* circuit, DEVinstance* instance, int posNode,
                                                            int negNode, const char* text);
// The value of an AC or noise resistance expression (no terminals); null with
// the message listed when the text does not parse.
std::unique_ptr<ResistanceExpression> makeResistanceValue(Circuit* circuit, DEVinstance* instance, const char* text);
