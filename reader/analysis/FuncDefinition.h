// The text of a user function definition: "name(arguments) body" or
// "name(arguments) {body}", as .func lines and .param function definitions
// write it; and its entry into the circuit.
#pragma once

#include "platform/support/YString.h"

class Circ;
class SubcktContext;

enum FuncDefinitionStatus { funcDefinitionGood = 0, funcDefinitionBadArguments = 1, funcDefinitionBadBody = 2 };

// Splits the text into name, argument text and body. The body ends at the
// first '}' (no nesting).
int parseFuncDefinition(const YString& text, YString& name, YString& arguments, YString& body, bool& hasArguments);

// Defines the function of the text in the circuit, its name qualified and its
// body substituted for the subcircuit context (arguments hide context
// parameters of the same name); `listing` gets the ".func" line as entered.
// The status of the text; the function is defined only for a good one.
int enterFuncDefinition(const YString& text, Circ& circ, int dialect, SubcktContext& context, YString& listing,
                        bool definitionFlag);
