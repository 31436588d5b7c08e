// Entry of one scanned parameter value into its target.
#include "reader/values/ParamValueEntry.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/models/LoadPath.h"
#include "reader/targets/SimulatorObject.h"
#include "reader/values/ValueText.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/EngNumber.h"
#include "platform/support/EngText.h"

namespace {

// Converts the scanned tokens of one parameter into the kind of value its descriptor asks for and
// passes it to the target's setParam. enterParamValue picks a helper by the type bits; a helper
// either fills the value or leaves a message, and a message ends the entry before the target is
// called. Expressions inside vectors are held back and sent one at a time after the vector.
// enterPlainNumber is a shorter route for a single real literal and shares the same number and
// limit checks.
constexpr int kRealWithCircuitExpressions = 0x84;
constexpr int kNameValue = 0x40;
constexpr int kStringLike = 0x200;
constexpr int kParseTree = 0x80;
constexpr int kIntegerVector = 0x102;
constexpr int kFileName = IF_SCRIPT; // the file-name bit of string parameters
constexpr int kArbitraryExpressionError = 21;

// An expression found inside a vector, with its position counted over all the elements, literals
// included.
struct DeferredElement {
  YString expression;
  int index;
};

// Null gives an empty string. The cast to unsigned char is needed because toupper is undefined for
// negative char values.
std::string upperCase(const char* text) {
  std::string upper = text ? text : "";
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Marks an expression value with the dialect it was written in.
void setDialectWord(IFparamValue& value, int dialect) { value.payload.words[1] = static_cast<std::uint32_t>(dialect); }

// A negative type index or a missing device database counts as not being one.
bool isIsource(const ParamTarget& target, CircuitDescription& circ) {
  if (target.typeIndex < 0 || !circ.deviceDatabase())
    return false;
  const SPICEdev* device = circ.deviceDatabase()->deviceOrNull(target.typeIndex);
  return device && device->name && sp_EqualNoCase(device->name, "Isource");
}

// A number literal with a plain unit after it; false with the message when not.
bool convertNumber(const char* text, bool pspiceCompatible, double& value, YString& message) {
  // Something must have been read, and what follows must look like a unit: "10ohm" passes, while
  // "10*x" stops at '*' and is refused. The value is written even when the result is false.
  const char* end = nullptr;
  value = pspiceCompatible ? sp_ConvertEngToRealPSpiceCompat(text, &end) : sp_ConvertEngToReal(text, &end);
  if (end == text || !isPlainUnitSuffix(end)) {
    message = YString("Cannot evaluate '" + std::string(text) + "'");
    return false;
  }
  return true;
}

// A maximum not above the minimum means the parameter has no limits, as when both are 0. The
// limits themselves are allowed values.
void checkLimits(const IFparamInfo& descriptor, double value, YString& message) {
  if (descriptor.maxValue <= descriptor.minValue)
    return;
  if (value < descriptor.minValue)
    message = YString(upperCase(descriptor.keyword) + " parameter is below minimum value of " +
                      sp_ConvertRealToJSEng(descriptor.minValue, 6).str());
  else if (value > descriptor.maxValue)
    message = YString(upperCase(descriptor.keyword) + " parameter is above maximum value of " +
                      sp_ConvertRealToJSEng(descriptor.maxValue, 6).str());
}

// The number of a literal for a real parameter, within the parameter's limits; false with the message when not.
bool realNumber(const char* text, const ParamTarget& target, CircuitDescription& circ, double& number,
                YString& message) {
  // The PSpice reading of suffixes applies to an Isource alone, and then just when the option is
  // set to something other than 0.
  double inhibitAtto = 0;
  const bool pspice =
      isIsource(target, circ) && circ.getRealOption("inhibitAttoISource", inhibitAtto) && inhibitAtto != 0;
  if (!convertNumber(text, pspice, number, message))
    return false;
  checkLimits(*target.descriptor, number, message);
  // The message doubles as the result of the limit check, so it must be empty when this is called.
  return message.isEmpty();
}

// A literal is stored as a number after the limit check. An expression free of circuit quantities
// is stored as an expression, and its limits are not checked here. One that refers to the circuit
// is accepted for the single type that allows it, where it travels as a string.
void enterReal(const ParamValueToken& token, const ParamTarget& target, CircuitDescription& circ, IFparamValue& value,
               YString& message, int dialect) {
  const IFparamInfo& descriptor = *target.descriptor;
  if (token.kind == pvNumber) {
    double number = 0;
    if (realNumber(token.text.c_str(), target, circ, number, message))
      value.setReal(number);
  } else if (!token.refersToCircuit) {
    value.setExpression(circ.internString(token.text));
    setDialectWord(value, dialect);
  } else if ((descriptor.type & IF_VALUETYPE_MASK) == kRealWithCircuitExpressions) {
    value.setString(circ.internString(token.text));
    setDialectWord(value, dialect);
  } else {
    message = YString(std::string("Problem with parameter '") + descriptor.keyword +
                      "' : circuit dependent variables (e.g. v(node)) are not allowed for parameter");
  }
}

// An expression leaves 0 in its slot as a placeholder: "1 {x} 3" gives the vector 1, 0, 3 and a
// deferred x at index 1. Limits are not applied to the elements.
void enterRealVector(const ParamValueList& values, IFparamValue& value, std::vector<DeferredElement>& deferred,
                     YString& message) {
  RefArray<double> vector(values.size());
  int index = 0;
  for (const ParamValueToken& token : values) {
    if (token.kind == pvExpression) {
      deferred.push_back({token.text, index});
      vector[index] = 0;
    } else {
      // Refuses an element with no number at its start; text after the number is not looked at,
      // unlike in convertNumber.
      const char* end = nullptr;
      vector[index] = sp_ConvertEngToReal(token.text.c_str(), &end);
      if (end == token.text.c_str()) {
        message = YString("Cannot evaluate '" + token.text.str() + "'");
        return;
      }
    }
    ++index;
  }
  value.setRealVector(vector);
}

// Works like the real vector but has nothing to convert, so it cannot fail with a message.
void enterStringVector(const ParamValueList& values, IFparamValue& value, std::vector<DeferredElement>& deferred,
                       CircuitDescription& circ) {
  RefArray<char*> vector(values.size());
  int index = 0;
  for (const ParamValueToken& token : values) {
    if (token.kind == pvExpression)
      deferred.push_back({token.text, index});
    else
      vector[index] = const_cast<char*>(circ.internString(token.text));
    ++index;
  }
  value.setStringVector(vector);
}

// On success the tree passes to the value, and enterParamValue settles who keeps it. The target's
// name serves as context for the parser and is empty when there is no target.
void enterParseTree(const ParamValueToken& token, const ParamTarget& target, CircuitDescription& circ,
                    IFparamValue& value, YString& message, int dialect, bool isProtected) {
  INPparseTree* tree = nullptr;
  ExprMessageList messages;
  const YString context = target.target ? target.target->getName() : YString();
  INPparseTree::create(circ.circuit(), token.text.c_str(), &tree, messages,
                       ParseTreeOptions(isProtected ? 1 : 0, context, dialect));
  // Messages mean failure even if a tree came back, so it is freed here; deleting a null pointer
  // does nothing.
  if (!messages.empty()) {
    message = joinLines(messages);
    delete tree;
    return;
  }
  // No tree and no message still has to stop the entry, so a general error text is supplied.
  if (!tree) {
    message = errorCodeMessage(kArbitraryExpressionError);
    return;
  }
  value.setParseTree(tree);
}

// File names lose their quotes and are resolved against the reference path and the embedded files.
// When that finds nothing, the text goes on as written, quotes included.
YString stringValue(const ParamValueToken& token, const ParamTarget& target, CircuitDescription& circ) {
  if (!(target.descriptor->type & kFileName))
    return token.text;
  const YString resolved = resolveLoadPath(YString(withoutQuotes(token.text.str())),
                                           YString(target.referencePath ? target.referencePath : ""),
                                           circ.embeddedFiles());
  return resolved.isEmpty() ? token.text : resolved;
}

} // namespace

// Null and empty text pass. Otherwise one listed character is enough to refuse: "ohm" passes, "*2"
// does not, nor does text with a blank in it.
bool isPlainUnitSuffix(const char* text) {
  return !text || *text == '\0' || std::strpbrk(text, "\"&+-*/^<>' @{}[]%!()") == nullptr;
}

// The result tells whether the text was taken as a number, not whether the target accepted it: a
// refusal by setParam still gives true, with the message set. On false the target has not been
// called and the caller's message is unchanged.
bool enterPlainNumber(std::string_view text, ParamTarget& target, CircuitDescription& circ, YString& message) {
  if (!target.descriptor->isReal() || !target.target)
    return false;
  double number = 0;
  YString problem;
  // The view need not end in a null character, which the conversion requires, hence the copy. A
  // number outside the limits also ends here, and its message is dropped.
  if (!realNumber(std::string(text).c_str(), target, circ, number, problem))
    return false;
  IFparamValue value;
  value.setReal(number);
  const int code = target.target->setParam(circ.circuit(), *target.descriptor, value, -1);
  message = code != 0 ? errorCodeMessage(code) : YString();
  return true;
}

// Vector types use all the tokens, the others just the first. With no tokens the first is a
// default one, so scalar branches must cope with that.
void enterParamValue(const ParamValueList& values, ParamTarget& target, CircuitDescription& circ, YString& message,
                     int dialect, bool isProtected) {
  message = YString();
  const IFparamInfo& descriptor = *target.descriptor;
  const int valueType = descriptor.type & IF_VALUETYPE_MASK;
  const ParamValueToken first = values.empty() ? ParamValueToken{} : values.front();
  IFparamValue value;
  std::vector<DeferredElement> deferred;

  // Integers accept literals alone. The general message replaces the one from convertNumber, and a
  // number that converts but has no matching int gets the range message.
  if (valueType == IF_INTEGER) {
    double number = 0;
    int whole = 0;
    if (first.kind != pvNumber || !convertNumber(first.text.c_str(), false, number, message))
      message = "Expression for integer values not supported";
    else if (wholeIntegerOf(number, whole))
      value.setInteger(whole);
    else
      message = YString(upperCase(descriptor.keyword) + " parameter is outside the integer range");
  } else if (descriptor.isReal()) {
    enterReal(first, target, circ, value, message, dialect);
  } else if (valueType == IF_REALVEC || valueType == kIntegerVector) {
    enterRealVector(values, value, deferred, message);
  } else if (valueType == IF_STRINGVEC) {
    enterStringVector(values, value, deferred, circ);
  } else if (valueType == IF_FLAG) {
    // Anything other than "true", in any case, reads as 0.
    value.setInteger(first.text.equalsNoCase("true") ? 1 : 0);
  } else if (valueType == kNameValue) {
    value.setString(circ.internString(first.text));
  } else if (valueType == IF_STRING || valueType == kStringLike) {
    value.setString(circ.internString(stringValue(first, target, circ)));
  } else if (valueType == kParseTree) {
    enterParseTree(first, target, circ, value, message, dialect, isProtected);
  }
  // A message means the value was not completed. A type that matched no branch sets none, so its
  // value goes to the target as constructed.
  if (!message.isEmpty() || !target.target)
    return;
  const int code = target.target->setParam(circ.circuit(), descriptor, value, -1);
  // A parse tree belongs to the record that accepted it; otherwise it goes here.
  if (IFparseTree* tree = value.parseTree(); tree && (code != 0 || target.target->isReceiver()))
    delete tree;
  // The vector has gone in whole under index -1; now each expression follows under its own index,
  // so for "1 {x} 3" x is sent for index 1, where the vector held the placeholder.
  for (const DeferredElement& element : deferred) {
    IFparamValue expression;
    expression.setExpression(circ.internString(element.expression));
    setDialectWord(expression, dialect);
    target.target->setParam(circ.circuit(), descriptor, expression, element.index);
  }
  if (code != 0)
    message = errorCodeMessage(code);
}
