// Turns the scanned tokens of one parameter value into a typed value for the
// parameter's descriptor and hands it to the target: numbers with their
// limits, expressions kept for later evaluation, names, file names, parse
// trees and vectors. Problems come back as one message text.
#pragma once

#include <string_view>

#include "reader/values/ParamValueScan.h"

class CircuitDescription;
struct ParamTarget;

// Enters the value; `message` is empty on success, else the first problem.
void enterParamValue(const ParamValueList& values, ParamTarget& target, CircuitDescription& circ, YString& message,
                     int dialect, bool isProtected);
// The same for a lone number literal (a unit suffix allowed) given to a real
// parameter; false, with nothing entered, when the text is not such a number
// within the parameter's limits, so that enterParamValue reports it.
bool enterPlainNumber(std::string_view text, ParamTarget& target, CircuitDescription& circ, YString& message);
// True when the text after a number holds no operator, quote, bracket,
// blank or similar character (a unit such as "Ohm" passes).
bool isPlainUnitSuffix(const char* text);
