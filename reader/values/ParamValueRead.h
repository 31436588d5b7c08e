// Reading one parameter value from netlist text by its descriptor: numbers in
// engineering notation, integers, flags written as words or left out, strings
// and file names, and real and string vectors. Option lines and analysis
// lines read their values here.
#pragma once

#include "platform/support/YString.h"

class CktSymbolTable;
class IFparamValue;
class NetlistLine;
struct IFparamInfo;

enum ParamReadResult : int {
  paramReadOk = 0,
  paramReadNoValue = 1,   // the text ended where a value was needed
  paramReadMalformed = 2, // no readable number, or an empty real vector
  paramReadOutOfRange = 3, // an integer outside the int range
  paramReadBadKind = 4,   // a kind that cannot be read from text
};

// The value a flag's word gives: 1 for "true" or "on", 0 for "false" or
// "off" (letter case ignored), -1 for any other token.
int flagWordValue(const YString& token);
// One token as a value of the descriptor's kind; `notConsumed` is set when
// the token is no flag value but the next item of the line.
int readScalarValue(CktSymbolTable* symbols, const YString& token, IFparamValue& value, const IFparamInfo& descriptor,
                    const NetlistLine& line, bool& notConsumed);
// Reads one value at the cursor and leaves the cursor behind what it used.
int readParamValue(CktSymbolTable* symbols, const char*& cursor, const NetlistLine& line, IFparamValue& value,
                   const IFparamInfo& descriptor);
