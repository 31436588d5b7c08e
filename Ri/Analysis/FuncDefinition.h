// The text of a user function definition: "name(arguments) body" or
// "name(arguments) {body}", as .func lines and .param function definitions
// write it.
#pragma once

#include "platform/kelvar/YString.h"

enum FuncDefinitionStatus { funcDefinitionGood = 0, funcDefinitionBadArguments = 1, funcDefinitionBadBody = 2 };

// Splits the text into name, argument text and body. The body ends at the
// first '}' (no nesting).
int parseFuncDefinition(const YString& text, YString& name, YString& arguments, YString& body, bool& hasArguments);
