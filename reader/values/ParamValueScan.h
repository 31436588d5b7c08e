// The scanner of parameter values: takes the text after a parameter name,
// decides how many tokens belong to the value and of what kind they are, and
// rewrites the distribution functions AGAUSS, GAUSS, UNIF and AUNIF into
// expressions over gauss() and unif().
#pragma once

#include <list>
#include <string_view>

#include "reader/entry/ParamDefinition.h"
#include "platform/support/YString.h"

class DeviceDatabaseInterface;
struct IFparamInfo;
struct ParamTarget;

enum ParamValueKind : int {
  pvWord = 0,
  pvExpression = 1,   // in braces or quotes, or a word read as an expression
  pvNumber = 2,
  pvEnd = 3,          // the end of the text
  pvVectorOpen = 4,   // '['
  pvVectorClose = 5,  // ']'
  pvDistribution = 6, // a rewritten distribution function
  pvEmpty = 7,        // no value
};

struct ParamValueToken {
  YString text;
  int kind = pvEmpty;
  bool refersToCircuit = false; // the value refers to node voltages or device currents
};

// The tokens of one value, in the order of the text.
using ParamValueList = std::list<ParamValueToken>;

// Results of the distribution-function rewriting.
enum DistributionResult : int {
  distributionOk = 0,
  distributionMultiplier = 1,    // the multiplier argument is not 1
  distributionGaussCount = 2,    // AGAUSS or GAUSS with other than 2 to 4 arguments
  distributionUniformCount = 3,  // AUNIF or UNIF with other than 2 or 3 arguments
  distributionNotFinite = 4,     // an argument is a number too large for a double
};

// Reads and classifies one token; `equalsSeen` tells whether an '=' followed it.
void classifyValueToken(const char*& cursor, ParamValueToken& token, bool& equalsSeen, const ParamScanFlags& flags);
// Reads a token that classifyValueToken with no flags classes as a number and
// that holds no quote group, with the delimiters after it; an empty view and
// the cursor unmoved when the next token is not such.
std::string_view readPlainNumberToken(const char*& cursor);
// Reads the value of the parameter that `target` describes (a null
// descriptor reads as a real); false when nothing was read.
bool scanParamValue(DeviceDatabaseInterface* devices, const char*& cursor, ParamValueList& values,
                    const ParamTarget& target, const ParamScanFlags& flags, int& distributionResult);
// Rewrites one call of the distribution function named by `text`, the
// cursor just after the name; `text` receives the expression.
int rewriteDistributionFunction(const char*& cursor, YString& text);
// A settable parameter of the device type on device lines (kind 0) or model
// lines (kind 1); never for parameter definitions.
bool isSettableParamName(DeviceDatabaseInterface* devices, const YString& word, int typeIndex,
                         const IFparamInfo** descriptor, int textKind);
